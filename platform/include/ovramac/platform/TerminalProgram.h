#pragma once

#include "ovramac/platform/ProgramLine.h"

#include <optional>
#include <string>

namespace ovramac {

// How this platform opens a new terminal window that runs a shell command line.
class TerminalProgram {
public:
    virtual ~TerminalProgram() = default;

    // The program to start for it; nothing when no terminal is available.
    virtual std::optional<ProgramLine> invocation(const std::string& commandLine) const = 0;
};

} // namespace ovramac
