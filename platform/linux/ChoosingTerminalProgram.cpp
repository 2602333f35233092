/*
 * Decides for each launch between two terminal programs, a window and tmux, and hands the call on
 * to the chosen one. An explicit mode in the window is obeyed as it is; only the automatic mode
 * looks at the display.
 */
#include "ovramac/platform/linux/ChoosingTerminalProgram.h"

#include <cstdlib>

namespace ovramac {

ChoosingTerminalProgram::ChoosingTerminalProgram(std::unique_ptr<TerminalProgram> window,
                                                 std::unique_ptr<TerminalProgram> tmux,
                                                 std::function<bool()> hasDisplay)
    : m_window(std::move(window)), m_tmux(std::move(tmux)), m_hasDisplay(std::move(hasDisplay)) {}

bool ChoosingTerminalProgram::displayExists() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

const TerminalProgram& ChoosingTerminalProgram::chosen(TerminalMode mode) const {
    switch (mode) {
    case TerminalMode::window:
        return *m_window;
    case TerminalMode::tmux:
        return *m_tmux;
    case TerminalMode::automatic:
        break;
    }
    // The window needs both a display and a program to run: "true" is just a harmless command to
    // ask with, and nothing is started here. If either is missing, tmux takes over.
    return m_hasDisplay() && m_window->invocation("true") ? *m_window : *m_tmux;
}

std::optional<ProgramLine> ChoosingTerminalProgram::invocation(const std::string& commandLine) const {
    return chosen(TerminalMode::automatic).invocation(commandLine);
}

TerminalOpenResult ChoosingTerminalProgram::open(const TerminalWindow& window,
                                                 ProcessRunner& processes) const {
    return chosen(window.mode).open(window, processes);
}

} // namespace ovramac
