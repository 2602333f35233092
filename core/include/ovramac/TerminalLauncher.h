#pragma once

#include "ovramac/LaunchRequest.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/TerminalMode.h"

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

    // cd into the project, then start the tool there, with the prompt when there is one.
    static std::string command(const LaunchRequest& request);
    // Opens a new terminal window running `command(request)`, where `where` says. False when the
    // project path is not absolute, the folder is gone or the terminal could not be started; true
    // says nothing about the agent itself.
    static bool launch(const LaunchRequest& request, TerminalMode where, LaunchPlatform& platform);
    // The tools whose executables (or application bundles) are present, in catalog order. After
    // the fixed folders and bundles, each tool is looked for in `searchPath` too (the folders of
    // the user's login shell PATH), where those are absolute and not searched already.
    static std::vector<SupportedAgentTool>
    detectInstalledTools(const FileSystem& fileSystem, const std::vector<std::string>& searchPath = {});
};

} // namespace ovramac
