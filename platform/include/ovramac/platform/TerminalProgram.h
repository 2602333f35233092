#pragma once

#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/ProgramLine.h"
#include "ovramac/platform/TerminalMode.h"

#include <optional>
#include <string>

namespace ovramac {

// What a new terminal window is opened for.
struct TerminalWindow {
    // The project's name, for forms that name their windows.
    std::string name;
    // The folder the line changes into.
    std::string folder;
    // The shell command line to run there.
    std::string commandLine;
    // Where the user chose to have it opened, as the setting stood when the launch was asked for.
    TerminalMode mode = TerminalMode::automatic;
};

// How this platform opens a new terminal window that runs a shell command line.
class TerminalProgram {
public:
    virtual ~TerminalProgram() = default;

    // The program to start for it; nothing when no terminal is available.
    virtual std::optional<ProgramLine> invocation(const std::string& commandLine) const = 0;

    // Opens the window. This form starts `invocation` and does not wait: true says only that it
    // started. Forms that can tell whether the window opened say that instead.
    virtual bool open(const TerminalWindow& window, ProcessRunner& processes) const {
        const auto line = invocation(window.commandLine);
        return line && processes.startDetached(*line);
    }
};

} // namespace ovramac
