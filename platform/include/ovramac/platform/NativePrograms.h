#pragma once

#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/KeepAwakeProgram.h"
#include "ovramac/platform/ProcessListing.h"
#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/TerminalProgram.h"

#include <memory>

namespace ovramac {

// The system programs of the platform this build is for: Terminal and caffeinate on macOS,
// a terminal emulator and systemd-inhibit elsewhere. Chosen at build time, by the folder built.
struct NativePrograms {
    static std::unique_ptr<TerminalProgram> terminal(const FileSystem& fileSystem);
    static KeepAwakeProgram keepAwake();
    // The running processes: /bin/ps on macOS; /proc, or /bin/ps without it, elsewhere.
    static std::unique_ptr<ProcessListing> processListing(ProcessRunner& processes);
};

} // namespace ovramac
