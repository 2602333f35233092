#pragma once

#include "ovramac/platform/TerminalProgram.h"

#include <vector>

namespace ovramac::testing {

// Notes each window asked for, with where it was to open; opens nothing.
class RecordingTerminal final : public TerminalProgram {
public:
    std::optional<ProgramLine> invocation(const std::string&) const override {
        return ProgramLine{"/bin/true", {}};
    }
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner&) const override {
        windows.push_back(window);
        return result;
    }

    mutable std::vector<TerminalWindow> windows;
    // What each open answers.
    TerminalOpenResult result = TerminalOpenResult::opened();
};

} // namespace ovramac::testing
