#pragma once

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
// settings store, child processes and the process table, the terminal. It starts no login shell,
// reaches no D-Bus and opens no network connection.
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
};

} // namespace ovramac
