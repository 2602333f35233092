#pragma once

#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/TerminalProgram.h"
#include "ovramac/platform/linux/LoginShellCommand.h"

#include <string>

namespace ovramac {

// Linux: the first installed terminal emulator opens a window that runs the line in the user's
// interactive login shell and then leaves an interactive shell open, as Terminal does on macOS.
class LinuxTerminalProgram final : public TerminalProgram {
public:
    // `shell` is the user's login shell; empty means /bin/sh.
    LinuxTerminalProgram(const FileSystem& fileSystem, std::string shell);

    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;

private:
    const FileSystem& m_fileSystem;
    LoginShellCommand m_shell;
};

} // namespace ovramac
