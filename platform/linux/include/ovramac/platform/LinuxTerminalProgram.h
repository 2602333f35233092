#pragma once

#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/TerminalProgram.h"

#include <string>

namespace ovramac {

// Linux: the first installed terminal emulator opens a window that runs the line in the user's
// shell and then leaves an interactive shell open, as Terminal does on macOS.
class LinuxTerminalProgram final : public TerminalProgram {
public:
    // `shell` is the user's login shell; empty means /bin/sh.
    LinuxTerminalProgram(const FileSystem& fileSystem, std::string shell);

    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;

    // The user's login shell from the user database, or /bin/sh.
    static std::string userShell();

private:
    const FileSystem& m_fileSystem;
    std::string m_shell;
};

} // namespace ovramac
