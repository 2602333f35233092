#include "ovramac/platform/NativePrograms.h"

#include "ovramac/platform/ProcProcessListing.h"

#include "ovramac/platform/LinuxPrograms.h"
#include "ovramac/platform/LinuxTerminalProgram.h"

namespace ovramac {

std::unique_ptr<TerminalProgram> NativePrograms::terminal(const FileSystem& fileSystem) {
    return std::make_unique<LinuxTerminalProgram>(fileSystem, LinuxTerminalProgram::userShell());
}

KeepAwakeProgram NativePrograms::keepAwake() {
    return LinuxPrograms::keepAwake();
}

std::unique_ptr<ProcessListing> NativePrograms::processListing(ProcessRunner& processes) {
    return std::make_unique<ProcProcessListing>(processes);
}

} // namespace ovramac
