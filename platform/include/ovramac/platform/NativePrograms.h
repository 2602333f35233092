#pragma once

#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/CommandLookup.h"
#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/KeepAwakeHolder.h"
#include "ovramac/platform/KeepAwakeProgram.h"
#include "ovramac/platform/Notifier.h"
#include "ovramac/platform/ProcessListing.h"
#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/TerminalProgram.h"
#include "ovramac/platform/ToolFallbacks.h"
#include "ovramac/platform/WakeNotice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovramac {

// The system programs and services of the platform this build is for: Terminal and caffeinate
// on macOS, a terminal emulator and the desktop's D-Bus services elsewhere. Chosen at build
// time, by the folder built. The Qt ones need the application object to exist.
struct NativePrograms {
    // Where launches open, as each launch says (Linux: a window or tmux; macOS: Terminal).
    static std::unique_ptr<TerminalProgram> terminal(const FileSystem& fileSystem);
    // Keeps the computer awake: D-Bus inhibitors on Linux; on macOS a caffeinate child started
    // through `processes`, watched for ending on its own.
    static std::unique_ptr<KeepAwakeHolder> keepAwake(ProcessRunner& processes);
    // What opens a tool whose command is missing: its application on macOS; none elsewhere.
    static const ToolFallbacks& toolFallbacks();
    // Which commands the shell of a launch knows, asked when the folders lack a tool: the user's
    // interactive login shell on Linux; none on macOS, where the folders and applications decide.
    static const CommandLookup& commandLookup();
    // The running processes: /bin/ps on macOS; /proc, or /bin/ps without it, elsewhere.
    static std::unique_ptr<ProcessListing> processListing(ProcessRunner& processes);
    // The folders of PATH in the user's interactive login shell, read once; empty on macOS, where
    // installed tools are looked for in the fixed folders only.
    static std::vector<std::string> shellSearchPath();
    // Null where the platform gives no wake notice.
    static std::unique_ptr<WakeNotice> wakeNotice();
    // Null where the platform has no notification service of its own (the tray shows them).
    static std::unique_ptr<Notifier> notifier();
    // The windows of followed agents, one for the process: tmux's on Linux; none on macOS, where
    // nothing can be followed yet.
    static AgentWindows& agentWindows();
    // Asks whether someone holds a name on the desktop's session bus now (the tray's
    // StatusNotifierItem asks for its watcher); the answer comes later, on the asking thread.
    // Empty where there is no such bus.
    using SessionNameHeld =
        std::function<void(const std::string& name, std::function<void(bool held)> answered)>;
    static SessionNameHeld sessionNameHeld();
};

} // namespace ovramac
