/*
 * Turns the JSON that agents send through hooks, notifications and events into an AgentSignal, or
 * into a NoSignal with the reason. Each reader parses the text, picks a kind by the event's name,
 * starts from `signal` and fills in what that event carries. Claude Code and Codex share
 * `commonHook`, while OpenCode's permission event and its waiting list share `openCodeRequest`.
 * Missing or wrongly typed fields read as empty, so an odd input yields a poorer signal or none.
 * `forTool` chooses the reader for a tool's hooks or events; `codexNotify` is called separately.
 */
#include "ovramac/AgentSignalParser.h"

#include "ovramac/PaneText.h"
#include "ovramac/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <utility>

namespace ovramac {

namespace {

using Json = nlohmann::json;
using Kind = AgentSignal::Kind;
using Subject = AgentSignal::Subject;
using Result = AgentSignalParser::Result;

// Agents give session ids like UUIDs; anything much longer is not one and is not kept whole.
constexpr std::size_t idCharacters = 100;

Result noSignal(std::string reason) {
    return AgentSignalParser::NoSignal{std::move(reason)};
}

// Repairs UTF-8 first, because the JSON parser rejects a whole document over one ill-formed byte
// in a string. With exceptions turned off, a syntax error comes back as a discarded value, which
// gives nothing here just as an array or a number does.
std::optional<Json> object(std::string_view text) {
    auto value = Json::parse(UnicodeText::repairedUtf8(text), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// The string at `key` of an object, or empty when it is missing or not a string.
std::string_view field(const Json& value, std::string_view key) {
    if (!value.is_object()) return {};
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return {};
    // The view points into `value`, so the parsed JSON has to outlive each use of it.
    return found->get_ref<const std::string&>();
}

// The value at `key`, or a shared null when there is none, so lookups can be chained without a
// check at each level. The result refers into `value` or to the static null; a static is needed
// because the reference outlives the call.
const Json& member(const Json& value, std::string_view key) {
    static const Json none;
    if (!value.is_object()) return none;
    const auto found = value.find(key);
    return found == value.end() ? none : *found;
}

std::string spoken(std::string_view text) {
    return PaneText::oneLine(text, AgentSignal::spokenCharacters);
}

// What an agent wrote to the person, heard without its Markdown.
std::string written(std::string_view text) {
    return spoken(PaneText::withoutMarkdown(text));
}

// The base of each signal: kind, tool and session id, with no subject, no text and not answerable.
// `sessionKey` is a parameter because agents spell it differently: "session_id", "thread-id" or
// "sessionID". The values are given by position, so their order has to follow the fields of
// AgentSignal.
AgentSignal signal(Kind kind, SupportedAgentTool tool, const Json& input, std::string_view sessionKey) {
    return AgentSignal{
        kind, tool, PaneText::oneLine(field(input, sessionKey), idCharacters), Subject::none, {}, {},
        {},   false};
}

// A command may come as one string or as its words (Codex gives argv).
std::string commandText(const Json& command) {
    if (command.is_string()) return command.get<std::string>();
    if (!command.is_array()) return {};
    std::string joined;
    for (const auto& word : command) {
        // Words that are not strings are skipped. The result is for reading, not running: ["ls",
        // "my dir"] becomes "ls my dir", with no quotes to show where a word ends.
        if (!word.is_string()) continue;
        if (!joined.empty()) joined += ' ';
        joined += word.get_ref<const std::string&>();
    }
    return joined;
}

// The keys a tool's input names a path by, in the order the agents use them most.
constexpr std::array<std::string_view, 4> pathKeys{"file_path", "filePath", "path", "notebook_path"};
// Tried in this order and before any path, so an input with both a command and a path is described
// by its command.
constexpr std::array<std::string_view, 3> commandKeys{"command", "cmd", "commands"};

// What a request to use a tool asks for: its command, else its path, else the tool itself.
void describeRequest(AgentSignal& ask, std::string_view toolName, const Json& input) {
    ask.toolName = spoken(toolName);
    for (const auto key : commandKeys) {
        // An empty text counts as missing: {"command": "", "path": "a.txt"} falls through to the
        // path.
        if (auto text = spoken(commandText(member(input, key))); !text.empty()) {
            ask.subject = Subject::command;
            ask.text = std::move(text);
            return;
        }
    }
    for (const auto key : pathKeys) {
        if (auto text = spoken(field(input, key)); !text.empty()) {
            ask.subject = Subject::path;
            ask.text = std::move(text);
            return;
        }
    }
    // Without a command, a path or a tool name the subject stays none and the text empty;
    // `geminiHook` relies on that to use the message instead.
    ask.subject = ask.toolName.empty() ? Subject::none : Subject::tool;
    ask.text = ask.toolName;
}

// Claude Code and Codex hand their hooks the same shape for these events.
Result commonHook(SupportedAgentTool tool, const Json& input, std::string_view event) {
    if (event == "Stop") {
        auto done = signal(Kind::finished, tool, input, "session_id");
        done.text = written(field(input, "last_assistant_message"));
        return done;
    }
    if (event == "PermissionRequest") {
        auto ask = signal(Kind::asksPermission, tool, input, "session_id");
        describeRequest(ask, field(input, "tool_name"), member(input, "tool_input"));
        // Set for this hook and for OpenCode's requests; the permission notifications of Claude
        // Code and Gemini leave it false.
        ask.answerable = true;
        return ask;
    }
    if (event == "PostToolUse") return signal(Kind::movedOn, tool, input, "session_id");
    if (event == "SessionEnd") return signal(Kind::sessionEnded, tool, input, "session_id");
    return noSignal("the hook event " + spoken(event) + " is not one the app follows");
}

} // namespace

// Handles the events only Claude Code is read for here, StopFailure and Notification, and leaves
// the rest to `commonHook`.
Result AgentSignalParser::claudeHook(std::string_view json) {
    const auto input = object(json);
    if (!input) return noSignal("the hook input is not a JSON object");
    const auto event = field(*input, "hook_event_name");
    const auto tool = SupportedAgentTool::claude;
    if (event == "StopFailure") {
        auto failure = signal(Kind::failed, tool, *input, "session_id");
        // "rate_limit" says more said as "rate limit".
        std::string reason(field(*input, "error"));
        for (auto& c : reason)
            if (c == '_') c = ' ';
        // Joined after the underscores are replaced, so the details keep theirs: "rate_limit" with
        // "see max_tokens" gives "rate limit: see max_tokens". Details without an error stand
        // alone, with no colon.
        if (const auto details = field(*input, "error_details"); !details.empty())
            reason += reason.empty() ? std::string(details) : ": " + std::string(details);
        failure.text = spoken(reason);
        return failure;
    }
    if (event == "Notification") {
        const auto type = field(*input, "notification_type");
        if (type == "idle_prompt") return signal(Kind::waitingForInput, tool, *input, "session_id");
        // The dialog the PermissionRequest hook was asked about; its message ("Claude needs your
        // permission") says nothing more.
        if (type == "permission_prompt") return signal(Kind::asksPermission, tool, *input, "session_id");
        return noSignal("the notification " + spoken(type) + " is not one the app follows");
    }
    return commonHook(tool, *input, event);
}

// Reads the notification's own format, whose keys have hyphens and which names the session
// "thread-id", unlike the hooks in `codexHook`.
Result AgentSignalParser::codexNotify(std::string_view json) {
    const auto input = object(json);
    if (!input) return noSignal("the notification is not a JSON object");
    if (field(*input, "type") != "agent-turn-complete")
        return noSignal("the notification " + spoken(field(*input, "type")) + " is not one the app follows");
    auto done = signal(Kind::finished, SupportedAgentTool::codex, *input, "thread-id");
    done.text = written(field(*input, "last-assistant-message"));
    return done;
}

Result AgentSignalParser::codexHook(std::string_view json) {
    const auto input = object(json);
    if (!input) return noSignal("the hook input is not a JSON object");
    const auto event = field(*input, "hook_event_name");
    // A session that starts runs; the signal names its thread, the launch's own.
    if (event == "SessionStart")
        return signal(Kind::movedOn, SupportedAgentTool::codex, *input, "session_id");
    return commonHook(SupportedAgentTool::codex, *input, event);
}

Result AgentSignalParser::geminiHook(std::string_view json) {
    const auto input = object(json);
    if (!input) return noSignal("the hook input is not a JSON object");
    const auto event = field(*input, "hook_event_name");
    const auto tool = SupportedAgentTool::gemini;
    if (event == "AfterAgent") {
        auto done = signal(Kind::finished, tool, *input, "session_id");
        done.text = written(field(*input, "prompt_response"));
        return done;
    }
    if (event == "Notification") {
        if (field(*input, "notification_type") != "ToolPermission")
            return noSignal("the notification " + spoken(field(*input, "notification_type")) +
                            " is not one the app follows");
        // Observe only: Gemini CLI takes no answer from a hook, so the terminal's dialog decides.
        auto ask = signal(Kind::asksPermission, tool, *input, "session_id");
        // The same object gives both the title, used as the tool's name, and the command or path.
        const auto& details = member(*input, "details");
        describeRequest(ask, field(details, "title"), details);
        // The subject stays none here, so the text is the agent's own message rather than a
        // command, path or tool.
        if (ask.subject == Subject::none) ask.text = spoken(field(*input, "message"));
        return ask;
    }
    if (event == "AfterTool") return signal(Kind::movedOn, tool, *input, "session_id");
    if (event == "SessionEnd") return signal(Kind::sessionEnded, tool, *input, "session_id");
    return noSignal("the hook event " + spoken(event) + " is not one the app follows");
}

namespace {

// One of OpenCode's permission requests, as its permission.asked event and its list of those
// still waiting give it.
Result openCodeRequest(const Json& request) {
    auto ask = signal(Kind::asksPermission, SupportedAgentTool::opencode, request, "sessionID");
    ask.requestId = PaneText::oneLine(field(request, "id"), idCharacters);
    // The id is what ties a request to its later "permission.replied", so a request without one is
    // dropped.
    if (ask.requestId.empty()) return noSignal("the permission request has no id");
    describeRequest(ask, field(request, "permission"), member(request, "metadata"));
    ask.answerable = true;
    return ask;
}

} // namespace

Result AgentSignalParser::openCodeEvent(std::string_view json) {
    const auto input = object(json);
    if (!input) return noSignal("the event is not a JSON object");
    const auto type = field(*input, "type");
    // Null when the event has no properties; a "permission.asked" then has no id and gives no
    // signal.
    const auto& properties = member(*input, "properties");
    const auto tool = SupportedAgentTool::opencode;
    if (type == "permission.asked") return openCodeRequest(properties);
    if (type == "permission.replied") {
        auto passed = signal(Kind::movedOn, tool, properties, "sessionID");
        // Bounded the same way as the id in `openCodeRequest`, so the two still compare equal when
        // an id is long.
        passed.requestId = PaneText::oneLine(field(properties, "requestID"), idCharacters);
        return passed;
    }
    // The idle event carries no text: the last message is asked of the server.
    if (type == "session.idle") return signal(Kind::finished, tool, properties, "sessionID");
    if (type == "session.error") {
        auto failure = signal(Kind::failed, tool, properties, "sessionID");
        const auto& error = member(properties, "error");
        // The message in the error's data comes first; the error's name is used only when that is
        // missing or empty.
        auto reason = field(member(error, "data"), "message");
        failure.text = spoken(reason.empty() ? field(error, "name") : reason);
        return failure;
    }
    return noSignal("the event " + spoken(type) + " is not one the app follows");
}

// Expects an array of messages, so `object` does not fit; text that cannot be parsed is not an
// array either and gives an empty string.
std::string AgentSignalParser::openCodeLastMessage(std::string_view json) {
    const auto messages = Json::parse(UnicodeText::repairedUtf8(json), nullptr, false);
    if (!messages.is_array()) return {};
    // Oldest first; a turn that used tools ends with the message written after them.
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (field(member(*message, "info"), "role") != "assistant") continue;
        std::string text;
        const auto& parts = member(*message, "parts");
        if (!parts.is_array()) continue;
        for (const auto& part : parts) {
            // A missing "synthetic" reads as null, which is not equal to true, so only parts
            // marked true are left out.
            if (field(part, "type") != "text" || member(part, "synthetic") == true) continue;
            if (!text.empty()) text += ' ';
            text += field(part, "text");
        }
        // A message with no text to say, such as one holding only tool parts, is passed over for
        // an earlier one from the assistant.
        if (auto said = written(text); !said.empty()) return said;
    }
    return {};
}

std::vector<AgentSignal> AgentSignalParser::openCodeWaitingRequests(std::string_view json) {
    const auto requests = Json::parse(UnicodeText::repairedUtf8(json), nullptr, false);
    std::vector<AgentSignal> waiting;
    if (!requests.is_array()) return waiting;
    for (const auto& request : requests) {
        // The bound counts the requests kept, not the entries read: entries without an id are
        // skipped and take no place.
        if (waiting.size() == openCodeRequestsRead) break;
        auto result = openCodeRequest(request);
        if (auto* ask = std::get_if<AgentSignal>(&result)) waiting.push_back(std::move(*ask));
    }
    return waiting;
}

// The id of a session that has a parent, or empty for a session without one, for other events and
// for unreadable input. The id is bounded as in `signal`, so it can be compared with a signal's
// session id.
std::string AgentSignalParser::openCodeSubagentSession(std::string_view json) {
    const auto input = object(json);
    if (!input) return {};
    const auto type = field(*input, "type");
    if (type != "session.created" && type != "session.updated") return {};
    const auto& info = member(member(*input, "properties"), "info");
    if (field(info, "parentID").empty()) return {};
    return PaneText::oneLine(field(info, "id"), idCharacters);
}

// Codex goes to its hook reader here, so a turn-complete notification passed in would give no
// signal.
Result AgentSignalParser::forTool(SupportedAgentTool tool, std::string_view json) {
    switch (tool.value()) {
    case SupportedAgentTool::Case::claude:
        return claudeHook(json);
    case SupportedAgentTool::Case::codex:
        return codexHook(json);
    case SupportedAgentTool::Case::gemini:
        return geminiHook(json);
    case SupportedAgentTool::Case::opencode:
        return openCodeEvent(json);
    case SupportedAgentTool::Case::antigravity:
    case SupportedAgentTool::Case::grokBuild:
        break;
    }
    return noSignal(std::string(tool.displayName()) + " gives no signals of its own");
}

} // namespace ovramac
