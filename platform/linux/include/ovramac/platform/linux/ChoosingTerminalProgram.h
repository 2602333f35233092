#pragma once

#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/TerminalProgram.h"

#include <functional>
#include <memory>

namespace ovramac {

// Opens each launch where the launch says: a terminal window or tmux. "auto" takes a window where
// a display exists and a terminal emulator is installed, tmux otherwise.
class ChoosingTerminalProgram final : public TerminalProgram {
public:
    ChoosingTerminalProgram(std::unique_ptr<TerminalProgram> window, std::unique_ptr<TerminalProgram> tmux,
                            std::function<bool()> hasDisplay = &ChoosingTerminalProgram::displayExists);

    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner& processes) const override;

    // DISPLAY or WAYLAND_DISPLAY is set.
    static bool displayExists();

private:
    const TerminalProgram& chosen(TerminalMode mode) const;

    std::unique_ptr<TerminalProgram> m_window;
    std::unique_ptr<TerminalProgram> m_tmux;
    std::function<bool()> m_hasDisplay;
};

} // namespace ovramac
