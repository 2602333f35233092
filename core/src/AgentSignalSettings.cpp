#include "ovramac/AgentSignalSettings.h"

#include "ovramac/platform/ShellQuoted.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace ovramac {

namespace {

using Json = nlohmann::json;

// The hook line a tool's shell runs: the app's own program and a hidden verb.
std::string hookCommand(const AgentSignalSettings::Target& target, std::string_view tool,
                        std::string_view event) {
    return shellQuoted(target.program) + " hook " + std::string(tool) + " " + std::string(event);
}

Json commandHook(std::string command, int timeout) {
    return Json::array(
        {{{"matcher", "*"},
          {"hooks",
           Json::array({{{"type", "command"}, {"command", std::move(command)}, {"timeout", timeout}}})}}});
}

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string tomlString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Claude Code's events the app follows; PostToolUse withdraws a request answered at the desk.
constexpr std::array<std::string_view, 6> claudeEvents{"Stop",        "StopFailure", "Notification",
                                                       "PostToolUse", "SessionEnd",  "PermissionRequest"};
// Gemini CLI's: AfterTool withdraws a request answered in its terminal.
constexpr std::array<std::string_view, 4> geminiEvents{"AfterAgent", "Notification", "AfterTool",
                                                       "SessionEnd"};

AgentSignalSettings claude(const AgentSignalSettings::Target& target) {
    Json hooks = Json::object();
    for (const auto event : claudeEvents) {
        const bool asks = event == "PermissionRequest";
        hooks[std::string(event)] = commandHook(hookCommand(target, "claude", event),
                                                asks ? AgentSignalSettings::claudePermissionSeconds
                                                     : AgentSignalSettings::tellingSeconds);
    }
    return {
        .arguments = {"--settings", Json{{"hooks", hooks}}.dump()}, .environment = {}, .file = std::nullopt};
}

// One Codex hook as a config override; `matcher` empty for an event that takes none.
std::string codexHook(const AgentSignalSettings::Target& target, std::string_view event,
                      std::string_view matcher, int timeout) {
    const auto matched = matcher.empty() ? std::string() : "matcher=" + tomlString(matcher) + ",";
    return "hooks." + std::string(event) + "=[{" + matched +
           "hooks=[{type=\"command\",command=" + tomlString(hookCommand(target, "codex", event)) +
           ",timeout=" + std::to_string(timeout) + "}]}]";
}

AgentSignalSettings codex(const AgentSignalSettings::Target& target) {
    // notify is handed the event as one more argument, so the verb has no event name of its own.
    const auto notify = "notify=[" + tomlString(target.program) + "," + tomlString("hook") + "," +
                        tomlString("codex") + "," + tomlString("notify") + "]";
    // SessionStart names the launch's own thread: the TUI also notifies for a side turn of another
    // thread that writes the session's title.
    return {.arguments = {"-c", notify, "-c",
                          codexHook(target, "PermissionRequest", "*",
                                    AgentSignalSettings::codexPermissionSeconds),
                          "-c", codexHook(target, "SessionStart", "", AgentSignalSettings::tellingSeconds)},
            .environment = {},
            .file = std::nullopt};
}

AgentSignalSettings gemini(const AgentSignalSettings::Target& target) {
    Json hooks = Json::object();
    // Gemini CLI counts a hook's timeout in milliseconds.
    for (const auto event : geminiEvents)
        hooks[std::string(event)] =
            commandHook(hookCommand(target, "gemini", event), AgentSignalSettings::tellingSeconds * 1000);
    const auto path = target.folder + "/gemini-settings.json";
    return {.arguments = {},
            .environment = {{"GEMINI_CLI_SYSTEM_SETTINGS_PATH", path}},
            .file = AgentSignalSettings::File{path, Json{{"hooks", hooks}}.dump(2) + "\n"}};
}

AgentSignalSettings openCode(const AgentSignalSettings::Target& target) {
    // Its own server is the channel; the launch's token is its password, so no other program on
    // the computer can answer for the person.
    return {.arguments = {"--port", std::to_string(target.openCodePort), "--hostname", "127.0.0.1"},
            .environment = {{std::string(AgentSignalSettings::openCodePasswordVariable), target.token}},
            .file = std::nullopt};
}

} // namespace

std::optional<AgentSignalSettings> AgentSignalSettings::forTool(SupportedAgentTool tool,
                                                                const Target& target) {
    std::optional<AgentSignalSettings> settings;
    switch (tool.value()) {
    case SupportedAgentTool::Case::claude:
        settings = claude(target);
        break;
    case SupportedAgentTool::Case::codex:
        settings = codex(target);
        break;
    case SupportedAgentTool::Case::gemini:
        settings = gemini(target);
        break;
    case SupportedAgentTool::Case::opencode:
        settings = openCode(target);
        break;
    case SupportedAgentTool::Case::antigravity:
    case SupportedAgentTool::Case::grokBuild:
        return std::nullopt;
    }
    settings->environment.emplace_back(std::string(tokenVariable), target.token);
    return settings;
}

} // namespace ovramac
