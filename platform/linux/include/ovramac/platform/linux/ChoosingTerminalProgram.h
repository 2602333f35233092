#pragma once

#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/TerminalProgram.h"

#include <functional>
#include <memory>

namespace ovramac {

// Opens each launch where the launch says: a terminal window or tmux. "auto" takes a window where
// a display exists and a terminal emulator is installed, tmux otherwise. A followed launch always
// runs in tmux; where a window is chosen, the window shows a tmux client attached to it.
class ChoosingTerminalProgram final : public TerminalProgram {
public:
    // `agents` gives the line that attaches a window to a followed launch's tmux window.
    ChoosingTerminalProgram(std::unique_ptr<TerminalProgram> window, std::unique_ptr<TerminalProgram> tmux,
                            std::function<bool()> hasDisplay = &ChoosingTerminalProgram::displayExists,
                            const AgentWindows& agents = AgentWindows::none());

    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner& processes) const override;

    // DISPLAY or WAYLAND_DISPLAY is set.
    static bool displayExists();

private:
    const TerminalProgram& chosen(TerminalMode mode) const;
    TerminalOpenResult openFollowedInWindow(const TerminalWindow& window, ProcessRunner& processes) const;

    std::unique_ptr<TerminalProgram> m_window;
    std::unique_ptr<TerminalProgram> m_tmux;
    std::function<bool()> m_hasDisplay;
    const AgentWindows& m_agents;
};

} // namespace ovramac
