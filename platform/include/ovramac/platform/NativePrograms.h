#pragma once

#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/KeepAwakeProgram.h"
#include "ovramac/platform/ProcessListing.h"
#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/TerminalProgram.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovramac {

// The system programs of the platform this build is for: Terminal and caffeinate on macOS,
// a terminal emulator and systemd-inhibit elsewhere. Chosen at build time, by the folder built.
struct NativePrograms {
    // Where launches open; `mode` is read at each launch (Linux: a window or tmux; macOS: Terminal).
    static std::unique_ptr<TerminalProgram> terminal(const FileSystem& fileSystem,
                                                     std::function<TerminalMode()> mode = {});
    static KeepAwakeProgram keepAwake();
    // The running processes: /bin/ps on macOS; /proc, or /bin/ps without it, elsewhere.
    static std::unique_ptr<ProcessListing> processListing(ProcessRunner& processes);
    // The folders of PATH in the user's interactive login shell, read once; empty on macOS, where
    // installed tools are looked for in the fixed folders only.
    static std::vector<std::string> shellSearchPath();
};

} // namespace ovramac
