/*
 * Checks how the JSON that agent programs hand to their hooks, or send as events, becomes one
 * common signal. A case's input goes through AgentSignalParser, and summary turns the result,
 * signal or refusal, into one line that is compared with the expected text, so every field shown
 * there is checked at once. One table covers the events of each tool and another covers broken,
 * overlong or oddly typed input. Two smaller groups share ReadCase and check what is read from
 * OpenCode besides signals: the last assistant text of a session and the id of a subagent's
 * session.
 */
#include "ovramac/AgentSignalParser.h"
#include "ovramac/UnicodeText.h"

#include "fixtures/Printers.h"

#include <gtest/gtest.h>

#include <string>

namespace ovramac {

namespace {

using Kind = AgentSignal::Kind;
using Subject = AgentSignal::Subject;
using Tool = SupportedAgentTool;

// What a signal says, in one line a failure shows whole.
std::string summary(const AgentSignalParser::Result& result) {
    // The reason is compared word for word, so changing its wording in the parser means changing
    // the cases too, as in "no signal: the hook event PreCompact is not one the app follows".
    if (const auto* none = std::get_if<AgentSignalParser::NoSignal>(&result))
        return "no signal: " + none->reason;
    // Only reached when the result holds a signal; std::get would throw on the other alternative.
    const auto& s = std::get<AgentSignal>(result);
    // Indexed by the number of the enum value, so the words have to stay in the order of
    // AgentSignal::Kind: value 2 reads "waiting". A new kind needs its word at the same position,
    // or the lookup below names the wrong kind or reads past the end.
    static constexpr const char* kinds[] = {"finished", "asks", "waiting", "failed", "moved on", "ended"};
    // The same rule holds for AgentSignal::Subject. Value 0 is a signal without a subject and adds
    // nothing; the other words bring their own leading space, so "asks" becomes "asks command" and
    // "finished" is followed by a single space.
    static constexpr const char* subjects[] = {"", " command", " path", " tool"};
    // The brackets are written even around an empty session id, unlike the parts below, which are
    // left out when empty. WrongTypes depends on it: a session_id of 7 is not a string, so the
    // line reads "claude asks [] answerable".
    std::string line = std::string(s.tool.id()) + " " + kinds[static_cast<int>(s.kind)] +
                       subjects[static_cast<int>(s.subject)] + " [" + s.sessionId + "]";
    // The text depends on the kind: the last message of a finished turn, the command, path or tool
    // name of a request, or the error of a failure, where "rate_limit" and its details become
    // "rate limit: 429 Too Many Requests". It is bounded to 200 characters: 300 letters come out
    // as 199 and an ellipsis. Session ids are bounded the same way to 100, so 150 letters become
    // 99 and an ellipsis.
    if (!s.text.empty()) line += " \"" + s.text + "\"";
    // For a tool with neither a command nor a path to show, the name appears twice, as in
    // "WebFetch" by WebFetch. For Gemini it comes from the title in the request's details, which
    // gives "by Shell".
    if (!s.toolName.empty()) line += " by " + s.toolName;
    // In these cases only OpenCode's requests carry an id. The asked event has it as "id" and the
    // replied event as "requestID", and both must give per_1 so that a reply can be matched to its
    // request. An asked event without an id gives no signal.
    if (!s.requestId.empty()) line += " #" + s.requestId;
    // Marks the requests that can be answered through the channel they came by: the
    // PermissionRequest hooks of Claude and Codex, and OpenCode's asked event. Claude's
    // permission_prompt notification and Gemini's ToolPermission also read as "asks", but must not
    // carry this word.
    if (s.answerable) line += " answerable";
    return line;
}

struct SignalCase {
    // Does more than label the test: a name that starts with "CodexNotify" sends the input to
    // codexNotify instead of forTool. Renaming such a case, or giving another one that start,
    // changes which parser it checks.
    std::string_view name;
    // The same event can mean different things by tool: SessionStart is "moved on" for Codex and
    // no signal for Gemini. The CodexNotify cases don't use this field.
    Tool tool;
    // Kept as given, byte for byte, since some inputs are not JSON at all and one holds a lone
    // \xC3 that is not valid UTF-8. That byte has to come out as the replacement character, the
    // three bytes EF BF BD.
    std::string input;
    std::string expected;
};

class AgentSignalParsing : public ::testing::TestWithParam<SignalCase> {};

TEST_P(AgentSignalParsing, ReadsWhatTheAgentSaid) {
    const auto& c = GetParam();
    // Codex has two channels with different shapes. The notification names its event in "type" and
    // its session in "thread-id", while the hook input uses "hook_event_name" and "session_id".
    // Both finish as "codex finished [t1]" with the last message.
    const auto result = c.name.starts_with("CodexNotify") ? AgentSignalParser::codexNotify(c.input)
                                                          : AgentSignalParser::forTool(c.tool, c.input);
    // An input may hold ill-formed bytes, so it goes through shownSafely before it becomes part of
    // a failure message.
    EXPECT_EQ(summary(result), c.expected) << UnicodeText::shownSafely(c.input);
}

// Inputs shaped as the real programs handed them to their hooks, trimmed to the fields read.
INSTANTIATE_TEST_SUITE_P(
    Tools, AgentSignalParsing,
    ::testing::Values(
        SignalCase{"ClaudeStop", Tool::claude,
                   R"({"session_id":"s1","cwd":"/p","hook_event_name":"Stop","stop_hook_active":false,)"
                   R"("last_assistant_message":"Hello from the scripted model."})",
                   R"(claude finished [s1] "Hello from the scripted model.")"},
        SignalCase{"ClaudeStopWithoutMessage", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"Stop"})", "claude finished [s1]"},
        SignalCase{"ClaudeBash", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"PermissionRequest","tool_name":"Bash",)"
                   R"("tool_input":{"command":"npm test","description":"Run the tests"}})",
                   R"(claude asks command [s1] "npm test" by Bash answerable)"},
        SignalCase{"ClaudeEdit", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"PermissionRequest","tool_name":"Edit",)"
                   R"("tool_input":{"file_path":"src/app.ts","old_string":"a","new_string":"b"}})",
                   R"(claude asks path [s1] "src/app.ts" by Edit answerable)"},
        SignalCase{"ClaudeOtherTool", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"PermissionRequest","tool_name":"WebFetch",)"
                   R"("tool_input":{"url":"https://example.com"}})",
                   R"(claude asks tool [s1] "WebFetch" by WebFetch answerable)"},
        SignalCase{
            "ClaudePermissionPromptIsNotAnswerable", Tool::claude,
            R"({"session_id":"s1","hook_event_name":"Notification","notification_type":"permission_prompt",)"
            R"("message":"Claude needs your permission"})",
            "claude asks [s1]"},
        SignalCase{"ClaudeIdle", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"Notification","notification_type":"idle_prompt",)"
                   R"("message":"Claude is waiting for your input"})",
                   "claude waiting [s1]"},
        SignalCase{
            "ClaudeOtherNotification", Tool::claude,
            R"({"session_id":"s1","hook_event_name":"Notification","notification_type":"auth_success"})",
            "no signal: the notification auth_success is not one the app follows"},
        SignalCase{"ClaudeStopFailure", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"StopFailure","error":"rate_limit",)"
                   R"("error_details":"429 Too Many Requests"})",
                   R"(claude failed [s1] "rate limit: 429 Too Many Requests")"},
        SignalCase{"ClaudePostToolUse", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"PostToolUse","tool_name":"Bash"})",
                   "claude moved on [s1]"},
        SignalCase{"ClaudeSessionEnd", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"SessionEnd","reason":"other"})",
                   "claude ended [s1]"},
        SignalCase{"ClaudeUnknownEvent", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"PreCompact"})",
                   "no signal: the hook event PreCompact is not one the app follows"},
        SignalCase{"CodexNotify", Tool::codex,
                   R"({"type":"agent-turn-complete","thread-id":"t1","turn-id":"u1","cwd":"/p",)"
                   R"("client":"codex_exec","input-messages":["say hi"],"last-assistant-message":"Done."})",
                   R"(codex finished [t1] "Done.")"},
        SignalCase{"CodexNotifyOtherType", Tool::codex, R"({"type":"approval-requested","thread-id":"t1"})",
                   "no signal: the notification approval-requested is not one the app follows"},
        SignalCase{"CodexNotifyNotAnObject", Tool::codex, R"(["agent-turn-complete"])",
                   "no signal: the notification is not a JSON object"},
        // Codex gives a command as its words.
        SignalCase{"CodexPermissionArgv", Tool::codex,
                   R"({"session_id":"t1","hook_event_name":"PermissionRequest","tool_name":"exec_command",)"
                   R"("tool_input":{"cmd":["npm","test"]}})",
                   R"(codex asks command [t1] "npm test" by exec_command answerable)"},
        SignalCase{"CodexStop", Tool::codex,
                   R"({"session_id":"t1","hook_event_name":"Stop","last_assistant_message":"All green."})",
                   R"(codex finished [t1] "All green.")"},
        // It names the launch's own thread, which the title-writing side turn's is not.
        SignalCase{"CodexSessionStart", Tool::codex,
                   R"({"session_id":"t1","hook_event_name":"SessionStart","source":"startup"})",
                   "codex moved on [t1]"},
        SignalCase{"GeminiAfterAgent", Tool::gemini,
                   R"({"session_id":"g1","hook_event_name":"AfterAgent","prompt":"say hi",)"
                   R"("prompt_response":"Hello from the scripted model.","stop_hook_active":false})",
                   R"(gemini finished [g1] "Hello from the scripted model.")"},
        SignalCase{
            "GeminiToolPermissionIsObserveOnly", Tool::gemini,
            R"({"session_id":"g1","hook_event_name":"Notification","notification_type":"ToolPermission",)"
            R"("message":"Tool run_shell_command requires permission",)"
            R"("details":{"type":"exec","title":"Shell","command":"npm test"}})",
            R"(gemini asks command [g1] "npm test" by Shell)"},
        SignalCase{
            "GeminiToolPermissionWithoutDetails", Tool::gemini,
            R"({"session_id":"g1","hook_event_name":"Notification","notification_type":"ToolPermission",)"
            R"("message":"Tool needs permission"})",
            R"(gemini asks [g1] "Tool needs permission")"},
        SignalCase{"GeminiAfterTool", Tool::gemini, R"({"session_id":"g1","hook_event_name":"AfterTool"})",
                   "gemini moved on [g1]"},
        SignalCase{"GeminiSessionStart", Tool::gemini,
                   R"({"session_id":"g1","hook_event_name":"SessionStart"})",
                   "no signal: the hook event SessionStart is not one the app follows"},
        SignalCase{
            "OpenCodeAsked", Tool::opencode,
            R"({"id":"evt_1","type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_1",)"
            R"("permission":"bash","patterns":["npm test"],"metadata":{"command":"npm test"},)"
            R"("always":["npm *"]}})",
            R"(opencode asks command [ses_1] "npm test" by bash #per_1 answerable)"},
        SignalCase{"OpenCodeAskedWithoutId", Tool::opencode,
                   R"({"type":"permission.asked","properties":{"sessionID":"ses_1","permission":"bash"}})",
                   "no signal: the permission request has no id"},
        SignalCase{"OpenCodeReplied", Tool::opencode,
                   R"({"type":"permission.replied","properties":{"sessionID":"ses_1","requestID":"per_1",)"
                   R"("reply":"once"}})",
                   "opencode moved on [ses_1] #per_1"},
        SignalCase{"OpenCodeIdle", Tool::opencode,
                   R"({"type":"session.idle","properties":{"sessionID":"ses_1"}})",
                   "opencode finished [ses_1]"},
        SignalCase{"OpenCodeError", Tool::opencode,
                   R"({"type":"session.error","properties":{"sessionID":"ses_1","error":{"name":"APIError",)"
                   R"("data":{"message":"Rate limit reached"}}}})",
                   R"(opencode failed [ses_1] "Rate limit reached")"},
        SignalCase{"OpenCodeOtherEvent", Tool::opencode,
                   R"({"type":"message.updated","properties":{"sessionID":"ses_1"}})",
                   "no signal: the event message.updated is not one the app follows"},
        SignalCase{"NoChannel", Tool::grokBuild, R"({"hook_event_name":"Stop"})",
                   "no signal: Grok Build gives no signals of its own"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the agent wrote is untrusted and said aloud: cleaned, bounded, and never a crash.
INSTANTIATE_TEST_SUITE_P(
    UntrustedText, AgentSignalParsing,
    ::testing::Values(
        SignalCase{"NotJson", Tool::claude, "Stop", "no signal: the hook input is not a JSON object"},
        SignalCase{"Empty", Tool::gemini, "", "no signal: the hook input is not a JSON object"},
        SignalCase{
            "WrongTypes", Tool::claude,
            R"({"session_id":7,"hook_event_name":"PermissionRequest","tool_name":["Bash"],"tool_input":"rm"})",
            "claude asks [] answerable"},
        SignalCase{"EscapesAndLineBreaks", Tool::claude,
                   "{\"session_id\":\"s1\",\"hook_event_name\":\"Stop\",\"last_assistant_message\":"
                   "\"\\u001b[1mDone\\u001b[0m.\\n\\nAll   tests\\tpass.\\u0007\"}",
                   R"(claude finished [s1] "Done. All tests pass.")"},
        SignalCase{
            "IllFormedUtf8", Tool::claude,
            "{\"session_id\":\"s1\",\"hook_event_name\":\"Stop\",\"last_assistant_message\":\"caf\xC3\"}",
            "claude finished [s1] \"caf\xEF\xBF\xBD\""},
        SignalCase{"LongMessage", Tool::claude,
                   R"({"session_id":"s1","hook_event_name":"Stop","last_assistant_message":")" +
                       std::string(300, 'a') + R"("})",
                   "claude finished [s1] \"" + std::string(199, 'a') + "\xE2\x80\xA6\""},
        SignalCase{"LongSessionId", Tool::claude,
                   R"({"session_id":")" + std::string(150, 's') + R"(","hook_event_name":"SessionEnd"})",
                   "claude ended [" + std::string(99, 's') + "\xE2\x80\xA6]"}),
    [](const auto& info) { return std::string(info.param.name); });

// What one of OpenCode's replies or events gives beside its signals.
struct ReadCase {
    std::string_view name;
    // A whole reply or event. The last message is read from an array of messages and the
    // subagent's session from a single event object, so the two groups take different shapes
    // through the same field.
    std::string json;
    // An empty string stands for nothing found, which is also what input of the wrong shape or
    // cut-off JSON has to give; neither reader reports an error.
    std::string expected;
};

class OpenCodeLastMessage : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OpenCodeLastMessage, IsTheNewestAssistantText) {
    // The newest message with usable text wins, not simply the last one. In SyntheticTextSkipped
    // the last assistant message has only a synthetic part, so the earlier "Done." is the result.
    // Within a message the text parts are joined by a space and then cleaned: "All\n\ntests" and
    // "pass." with an escape sequence behind it become "All tests pass.". Parts of other types,
    // such as step-start, are passed over, and so are the user's messages.
    EXPECT_EQ(AgentSignalParser::openCodeLastMessage(GetParam().json), GetParam().expected);
}

// The shape OpenCode 1.18 answers GET /session/{id}/message with: oldest first, parts of each.
INSTANTIATE_TEST_SUITE_P(
    Replies, OpenCodeLastMessage,
    ::testing::Values(
        ReadCase{"AfterATool",
                 R"([{"info":{"role":"user"},"parts":[{"type":"text","text":"RUN: npm test"}]},)"
                 R"({"info":{"role":"assistant"},"parts":[{"type":"tool","tool":"bash"}]},)"
                 R"({"info":{"role":"assistant"},"parts":[{"type":"step-start"},)"
                 R"({"type":"text","text":"Ran it."},{"type":"step-finish"}]}])",
                 "Ran it."},
        ReadCase{"PartsJoinedAndCleaned",
                 R"([{"info":{"role":"assistant"},"parts":[{"type":"text","text":"All\n\ntests"},)"
                 R"({"type":"text","text":"pass.\u001b[0m"}]}])",
                 "All tests pass."},
        ReadCase{"SyntheticTextSkipped",
                 R"([{"info":{"role":"assistant"},"parts":[{"type":"text","text":"Done."}]},)"
                 R"({"info":{"role":"assistant"},"parts":[{"type":"text","text":"x","synthetic":true}]}])",
                 "Done."},
        ReadCase{"OnlyTheUser", R"([{"info":{"role":"user"},"parts":[{"type":"text","text":"hi"}]}])", ""},
        ReadCase{"Long",
                 R"([{"info":{"role":"assistant"},"parts":[{"type":"text","text":")" + std::string(300, 'a') +
                     R"("}]}])",
                 std::string(199, 'a') + "\xE2\x80\xA6"},
        ReadCase{"WrongShapes", R"([7,{"info":"assistant"},{"info":{"role":"assistant"},"parts":{}}])", ""},
        ReadCase{"NotJson", "[{\"info\":", ""}, ReadCase{"AnObject", R"({"parts":[]})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class OpenCodeSubagentSession : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OpenCodeSubagentSession, IsTheSessionWithAParent) {
    // The result is the session's own id, not its parent's: with id ses_2 and parentID ses_1 it is
    // ses_2.
    EXPECT_EQ(AgentSignalParser::openCodeSubagentSession(GetParam().json), GetParam().expected);
}

// Both the event type and the parent decide. A created or updated session with a parentID counts,
// one without it is top level and gives nothing, and a message.updated event gives nothing even
// though its info has a parentID. The Updated case has no sessionID beside its info, so the id has
// to be read from the info.
INSTANTIATE_TEST_SUITE_P(
    Events, OpenCodeSubagentSession,
    ::testing::Values(
        ReadCase{"Created",
                 R"({"type":"session.created","properties":{"sessionID":"ses_2",)"
                 R"("info":{"id":"ses_2","parentID":"ses_1","title":"Explore the tests"}}})",
                 "ses_2"},
        ReadCase{"Updated",
                 R"({"type":"session.updated","properties":{"info":{"id":"ses_2","parentID":"ses_1"}}})",
                 "ses_2"},
        ReadCase{"TopLevel", R"({"type":"session.created","properties":{"info":{"id":"ses_1"}}})", ""},
        ReadCase{"OtherEvent",
                 R"({"type":"message.updated","properties":{"info":{"id":"m","parentID":"ses_1"}}})", ""},
        ReadCase{"NotJson", "{\"type\":\"session.created\"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace ovramac
