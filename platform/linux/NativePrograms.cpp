/*
 * Builds the Linux side of the app's platform services, so that callers deal only with the shared
 * interfaces. Calls that return a unique_ptr make a new object which the caller owns, while the
 * agent windows and the command lookup are built once, on first use, and then shared. The user's
 * own shell, or /bin/sh where that one cannot serve, is the basis for terminals, command lookup
 * and search path alike.
 */
#include "ovramac/platform/NativePrograms.h"
#include "ovramac/platform/linux/BusDaemon.h"

#include "ovramac/platform/linux/DBusKeepAwakeHolder.h"
#include "ovramac/platform/linux/FreedesktopNotifier.h"
#include "ovramac/platform/linux/Login1WakeNotice.h"
#include "ovramac/platform/linux/ProcProcessListing.h"

#include "ovramac/platform/linux/ChoosingTerminalProgram.h"
#include "ovramac/platform/linux/LinuxTerminalProgram.h"
#include "ovramac/platform/linux/LoginShellCommandLookup.h"
#include "ovramac/platform/linux/LoginShellPath.h"
#include "ovramac/platform/linux/TmuxAgentWindows.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"

namespace ovramac {

std::unique_ptr<TerminalProgram> NativePrograms::terminal(const FileSystem& fileSystem) {
    const auto shell = LoginShellCommand::userShell();
    // The agent windows are a static object, so the reference given here stays valid however long
    // the terminal is kept.
    return std::make_unique<ChoosingTerminalProgram>(
        std::make_unique<LinuxTerminalProgram>(fileSystem, shell),
        std::make_unique<TmuxTerminalProgram>(shell), &ChoosingTerminalProgram::displayExists,
        agentWindows());
}

AgentWindows& NativePrograms::agentWindows() {
    // The same tmux, and so the same server, as the launches'.
    static TmuxAgentWindows windows({"/usr/bin/tmux", {}}, "/proc", LoginShellCommand::userShell());
    return windows;
}

std::unique_ptr<KeepAwakeHolder> NativePrograms::keepAwake(ProcessRunner&) {
    // The buses named by DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS when set.
    return std::make_unique<DBusKeepAwakeHolder>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

const ToolFallbacks& NativePrograms::toolFallbacks() {
    // Terminal's `open -a` and the bundles in /Applications have no counterpart here.
    return ToolFallbacks::none();
}

const CommandLookup& NativePrograms::commandLookup() {
    // The shell is read on the first call only; a shell changed later is not noticed until the app
    // restarts.
    static const LoginShellCommandLookup lookup{LoginShellCommand(LoginShellCommand::userShell())};
    return lookup;
}

std::unique_ptr<ProcessListing> NativePrograms::processListing(ProcessRunner& processes) {
    return std::make_unique<ProcProcessListing>(processes);
}

std::vector<std::string> NativePrograms::shellSearchPath() {
    // Here the shell is determined again on each call.
    return LoginShellPath::read(LoginShellCommand(LoginShellCommand::userShell()));
}

std::unique_ptr<WakeNotice> NativePrograms::wakeNotice() {
    // login1 is a system service, so its signals come over the system bus; desktop notifications
    // go over the user's session bus.
    return std::make_unique<Login1WakeNotice>(QDBusConnection::systemBus());
}

NativePrograms::SessionNameHeld NativePrograms::sessionNameHeld() {
    return [](const std::string& name, std::function<void(bool)> answered) {
        // The result comes through the callback, so whatever it captures must still be valid when
        // it is called.
        BusDaemon::hasOwner(QDBusConnection::sessionBus(), QString::fromStdString(name), nullptr,
                            std::move(answered));
    };
}

std::unique_ptr<Notifier> NativePrograms::notifier() {
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus());
}

} // namespace ovramac
