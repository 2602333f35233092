#pragma once

#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/TerminalProgram.h"
#include "ovramac/platform/linux/LoginShellCommand.h"

#include <chrono>
#include <string>

namespace ovramac {

// Linux: the first installed terminal emulator opens a window that runs the line in the user's
// interactive login shell and then leaves an interactive shell open, as Terminal does on macOS.
class LinuxTerminalProgram final : public TerminalProgram {
public:
    // `shell` is the user's login shell; empty means /bin/sh.
    LinuxTerminalProgram(const FileSystem& fileSystem, std::string shell);

    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;
    // The same with the window titled `title` where the emulator takes a title; no title when empty.
    std::optional<ProgramLine> invocation(const std::string& commandLine, const std::string& title) const;
    // Titled "OvraMac: <project> - <Tool>", so that the windows of several launches tell apart.
    // Opened only when the emulator still runs after `settle`; one that gave up by then failed,
    // in its own last words. Waits up to `settle`: for a worker thread, never the main thread.
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner& processes) const override;

    // An emulator that cannot open its window (no display, no font) gives up at once.
    static constexpr std::chrono::milliseconds settle{1000};

    static std::string title(const TerminalWindow& window);

private:
    const FileSystem& m_fileSystem;
    LoginShellCommand m_shell;
};

} // namespace ovramac
