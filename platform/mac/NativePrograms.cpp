/*
 * Picks the macOS implementation for each platform service, such as Terminal for command lines and
 * a caffeinate child for staying awake. Services with nothing behind them here answer with an
 * empty value, a null pointer or a shared "none" object.
 */
#include "ovramac/platform/NativePrograms.h"

#include "ovramac/platform/posix/PsProcessListing.h"

#include "ovramac/platform/mac/ChildKeepAwakeHolder.h"
#include "ovramac/platform/mac/MacPrograms.h"
#include "ovramac/platform/mac/MacTerminalProgram.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"

namespace ovramac {

std::unique_ptr<TerminalProgram> NativePrograms::terminal(const FileSystem&) {
    return std::make_unique<MacTerminalProgram>();
}

std::unique_ptr<KeepAwakeHolder> NativePrograms::keepAwake(ProcessRunner& processes) {
    // The holder's sleep guard keeps a reference to `processes`, so the runner must outlive the
    // returned object.
    return std::make_unique<ChildKeepAwakeHolder>(processes, MacPrograms::keepAwake());
}

const ToolFallbacks& NativePrograms::toolFallbacks() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const MacToolFallbacks fallbacks;
    return fallbacks;
}

const CommandLookup& NativePrograms::commandLookup() {
    return CommandLookup::none();
}

std::unique_ptr<ProcessListing> NativePrograms::processListing(ProcessRunner& processes) {
    return std::make_unique<PsProcessListing>(processes);
}

std::vector<std::string> NativePrograms::shellSearchPath() {
    return {};
}

std::unique_ptr<WakeNotice> NativePrograms::wakeNotice() {
    // Null rather than a do-nothing object, so test it before use.
    return nullptr;
}

std::unique_ptr<Notifier> NativePrograms::notifier() {
    return nullptr;
}

AgentWindows& NativePrograms::agentWindows() {
    // No multiplexer runs the launches here: Terminal's windows cannot be read or typed into.
    return AgentWindows::none();
}

NativePrograms::SessionNameHeld NativePrograms::sessionNameHeld() {
    return {};
}

} // namespace ovramac
