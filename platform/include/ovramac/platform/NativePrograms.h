#pragma once

#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/KeepAwakeHolder.h"
#include "ovramac/platform/Notifier.h"
#include "ovramac/platform/ProcessListing.h"
#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/TerminalProgram.h"
#include "ovramac/platform/WakeNotice.h"

#include <memory>

namespace ovramac {

// The system programs and services of the platform this build is for: Terminal and caffeinate
// on macOS, a terminal emulator and the desktop's D-Bus services elsewhere. Chosen at build
// time, by the folder built. The Qt ones need the application object to exist.
struct NativePrograms {
    static std::unique_ptr<TerminalProgram> terminal(const FileSystem& fileSystem);
    static std::unique_ptr<KeepAwakeHolder> keepAwake(ProcessRunner& processes);
    // The running processes: /bin/ps on macOS; /proc, or /bin/ps without it, elsewhere.
    static std::unique_ptr<ProcessListing> processListing(ProcessRunner& processes);
    // Null where the platform gives no wake notice.
    static std::unique_ptr<WakeNotice> wakeNotice();
    // Null where the platform has no notification service of its own (the tray shows them).
    static std::unique_ptr<Notifier> notifier();
};

} // namespace ovramac
