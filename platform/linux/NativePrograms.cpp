#include "ovramac/platform/NativePrograms.h"

#include "ovramac/platform/ProcProcessListing.h"

#include "ovramac/platform/ChoosingTerminalProgram.h"
#include "ovramac/platform/LinuxPrograms.h"
#include "ovramac/platform/LinuxTerminalProgram.h"
#include "ovramac/platform/LoginShellPath.h"
#include "ovramac/platform/TmuxTerminalProgram.h"

namespace ovramac {

std::unique_ptr<TerminalProgram> NativePrograms::terminal(const FileSystem& fileSystem,
                                                          std::function<TerminalMode()> mode) {
    const auto shell = LoginShellCommand::userShell();
    return std::make_unique<ChoosingTerminalProgram>(
        std::make_unique<LinuxTerminalProgram>(fileSystem, shell),
        std::make_unique<TmuxTerminalProgram>(shell), std::move(mode));
}

KeepAwakeProgram NativePrograms::keepAwake() {
    return LinuxPrograms::keepAwake();
}

std::unique_ptr<ProcessListing> NativePrograms::processListing(ProcessRunner& processes) {
    return std::make_unique<ProcProcessListing>(processes);
}

std::vector<std::string> NativePrograms::shellSearchPath() {
    return LoginShellPath::read(LoginShellCommand(LoginShellCommand::userShell()));
}

} // namespace ovramac
