#pragma once

#include "ovramac/AgentSignalSettings.h"
#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/platform/CommandLookup.h"
#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/ToolFallbacks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

class FileSystem;
class ProcessRunner;
class TerminalProgram;

// What a launch needs from the platform.
struct LaunchPlatform {
    const FileSystem& fileSystem;
    ProcessRunner& processes;
    const TerminalProgram& terminal;
    // What opens a tool whose command is missing; none where the platform has nothing to open.
    const ToolFallbacks& fallbacks = ToolFallbacks::none();
    // The folders of the user's login shell PATH, looked in after the fixed ones.
    std::vector<std::string> searchPath = {};
    // Asked when no folder holds a command of the tool: the shell the launch runs in.
    const CommandLookup& shell = CommandLookup::none();
};

// Starts agents in new terminal windows and finds the installed ones.
struct TerminalLauncher {
    // Far more than anyone says, and well within what one argument of a program may hold.
    static constexpr std::size_t maximumPromptBytes = 32 * 1024;

    struct AgentPrompt {
        std::string text; // empty: no prompt
        bool shortened = false;
    };
    // The prompt as the agent gets it: without NULs, trimmed, cut to the bound at a character
    // boundary, and with one leading space when it would begin with "-".
    static AgentPrompt agentPrompt(const std::optional<std::string>& prompt);

    // One shell word in single quotes; the platform's terminals quote the same way.
    static std::string shellQuoted(std::string_view text) { return ovramac::shellQuoted(text); }

    // cd into the project, then start the tool there, with the prompt when there is one; where
    // `fallbacks` has an application for the tool, that opens when its command is not on PATH.
    // `addedFolder`, when given, goes at the end of PATH first: a folder the tool was found in.
    // `toolArguments` follow the tool's command, each one shell word, before the prompt.
    static std::string command(const LaunchRequest& request, const ToolFallbacks& fallbacks,
                               const std::string& addedFolder = {},
                               const std::vector<std::string>& toolArguments = {});

    // What a followed launch's agent is started with so that it tells the app itself what it
    // does: `settings` for the launch the app issued its token under, `launch` (the FollowedLaunch's
    // id). Its file is written already; its environment reaches the agent only, never an argument.
    struct SpokenLaunch {
        std::string launch;
        AgentSignalSettings settings;
    };
    // Opens a new terminal window running `command(request)`, where `where` says, once the folder
    // is there and the tool's command is found (a fixed folder it was found in and the search path
    // does not name is added to PATH); otherwise nothing starts. Started says that the
    // window opened with the agent's command found, nothing about how the agent fares afterwards.
    // With `followedFrom` (the launch's time, seconds since the epoch) the agent runs in a tmux pane
    // for the phone to follow, which a terminal window shows where one is asked for; the outcome's
    // `followed` is what the caller keeps of it. With `spoken` as well, the agent gets its signal
    // settings and the launch keeps the id they were made for.
    static LaunchOutcome launch(const LaunchRequest& request, TerminalMode where, LaunchPlatform& platform,
                                std::optional<std::int64_t> followedFrom = std::nullopt,
                                const std::optional<SpokenLaunch>& spoken = std::nullopt);
    // Whether `tool` can take up its last session from its command line (Antigravity cannot).
    static bool canResume(SupportedAgentTool tool);
    // Whether the form `command` starts the tool in reads the terminal: a tool started with its task
    // in a form that runs it and ends (OpenCode's "run") takes no answers.
    static bool takesAnswers(const LaunchRequest& request);
    // A token for a followed launch's agent: 32 hex digits nobody can guess.
    static std::string newToken();
    // Whether the shell of a launch will find a command of `tool`: one of its executables in the
    // fixed folders, an application the platform opens for it, one in the search path's folders,
    // and only when none of those, the answer of `platform.shell`.
    static bool isFound(SupportedAgentTool tool, const LaunchPlatform& platform);
    // The tools whose executables (or the applications `fallbacks` names) are present, in catalog
    // order. After the fixed folders and applications, each tool is looked for in `searchPath` too
    // (the folders of the user's login shell PATH), where those are absolute and not searched already.
    static std::vector<SupportedAgentTool>
    detectInstalledTools(const FileSystem& fileSystem, const ToolFallbacks& fallbacks,
                         const std::vector<std::string>& searchPath = {});
};

} // namespace ovramac
