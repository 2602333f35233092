#pragma once

#include "ovramac/SupportedAgentTool.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovramac {

// What one followed launch adds so that the agent tells the app itself what it does: arguments,
// environment and at most one private file, for that launch only. The user's own settings files
// are never written.
struct AgentSignalSettings {
    // Where the signals go, and what a hook proves it belongs to this launch by.
    struct Target {
        std::string program;  // the app's own program, absolute; hooks run `program hook <tool> <event>`
        std::string token;    // random, for this launch only; put in the agent's environment
        std::string folder;   // a private folder (0700, no ancestor others can write) for files
        int openCodePort = 0; // a free loopback port for OpenCode's own server
    };
    struct File {
        std::string path;
        std::string content;
        bool operator==(const File&) const = default;
    };

    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<File> file;

    bool operator==(const AgentSignalSettings&) const = default;

    // The environment variable a hook finds its launch's token in.
    static constexpr std::string_view tokenVariable = "OVRAMAC_FOLLOW_TOKEN";
    // Where OpenCode finds its server's password: the launch's token, so that only the app answers.
    static constexpr std::string_view openCodePasswordVariable = "OPENCODE_SERVER_PASSWORD";
    // How long a Claude Code PermissionRequest hook may wait for the phone. Its terminal dialog
    // stays usable meanwhile, so waiting long locks nobody out.
    static constexpr int claudePermissionSeconds = 600;
    // Codex's terminal cannot answer while its hook waits: the hook's own wait is kept short
    // unless the phone is there (the hook decides), and this bounds it.
    static constexpr int codexPermissionSeconds = 60;
    // Hooks that only tell the app something return at once.
    static constexpr int tellingSeconds = 10;

    // The settings for `tool`; nothing for a tool that offers no per-launch channel.
    static std::optional<AgentSignalSettings> forTool(SupportedAgentTool tool, const Target& target);
};

} // namespace ovramac
