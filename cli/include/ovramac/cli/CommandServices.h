#pragma once

#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/CommandLookup.h"
#include "ovramac/platform/LoginItem.h"
#include "ovramac/platform/ToolFallbacks.h"

#include <functional>
#include <string>
#include <vector>

namespace ovramac {

class FileSystem;
class ProcessListing;
class ProcessRunner;
class SettingsStore;
class TerminalProgram;

// What the command line acts through when no instance runs, and nothing more: the files, the
// settings store, child processes and the process table, the terminal. It starts the login shell
// only for a launch, which runs in it anyway; it reaches no D-Bus and opens no network connection.
struct CommandServices {
    FileSystem& fileSystem;
    ProcessRunner& processes;
    ProcessListing& processListing;
    const TerminalProgram& terminal;
    SettingsStore& settings;
    // The folders of the login shell's PATH, asked for only where tools are listed.
    std::function<std::vector<std::string>()> shellSearchPath = {};
    // What the platform opens for a tool whose command is missing.
    const ToolFallbacks& toolFallbacks = ToolFallbacks::none();
    // Asked at a launch when no folder holds the tool's command.
    const CommandLookup& commandLookup = CommandLookup::none();
    // The tmux windows of the agents the phone follows; none: following is unavailable.
    AgentWindows& agentWindows = AgentWindows::none();
    // Whether the app starts at login; none: it cannot here.
    LoginItem& loginItem = LoginItem::none();
};

} // namespace ovramac
