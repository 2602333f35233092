/*
 * Decides for each launch whether it goes to a desktop terminal window or to tmux, then hands the
 * work to that program. An explicit mode is obeyed as it stands; the automatic one depends on the
 * display and on whether an emulator is found at that moment. A launch that is to be followed is
 * started in tmux either way, and a window, when chosen, only attaches to it.
 */
#include "ovramac/platform/linux/ChoosingTerminalProgram.h"

#include "ovramac/platform/ShellQuoted.h"

#include <cstdlib>

namespace ovramac {

ChoosingTerminalProgram::ChoosingTerminalProgram(std::unique_ptr<TerminalProgram> window,
                                                 std::unique_ptr<TerminalProgram> tmux,
                                                 std::function<bool()> hasDisplay, const AgentWindows& agents)
    : m_window(std::move(window)), m_tmux(std::move(tmux)), m_hasDisplay(std::move(hasDisplay)),
      m_agents(agents) {}

bool ChoosingTerminalProgram::displayExists() {
    // A variable that is set but empty counts as no display.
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
    // "true" is only a probe line: nothing is started, and a missing emulator shows as no
    // invocation. Without a display, no emulator is looked for.
    return m_hasDisplay() && m_window->invocation("true") ? *m_window : *m_tmux;
}

std::optional<ProgramLine> ChoosingTerminalProgram::invocation(const std::string& commandLine) const {
    return chosen(TerminalMode::automatic).invocation(commandLine);
}

TerminalOpenResult ChoosingTerminalProgram::open(const TerminalWindow& window,
                                                 ProcessRunner& processes) const {
    const auto& form = chosen(window.mode);
    if (window.follow && &form == m_window.get()) return openFollowedInWindow(window, processes);
    auto opened = form.open(window, processes);
    // A window was looked for and there was no emulator to open one: the launch says where it went.
    if (opened && window.mode == TerminalMode::automatic && &form == m_tmux.get() && m_hasDisplay())
        opened.inTmuxBecause = std::string(noTerminal);
    return opened;
}

TerminalOpenResult ChoosingTerminalProgram::openFollowedInWindow(const TerminalWindow& window,
                                                                 ProcessRunner& processes) const {
    auto inTmux = window;
    inTmux.mode = TerminalMode::tmux;
    // tmux comes first because the attach line is built from the window id it gives back.
    auto opened = m_tmux->open(inTmux, processes);
    if (!opened) return opened;

    const auto attach = m_agents.attachLine(opened.windowId);
    if (!attach) {
        auto failed = TerminalOpenResult::tmuxRefused("tmux has no window " + opened.windowId + " to show");
        failed.windowId = opened.windowId;
        return failed;
    }
    auto shown = window;
    shown.commandLine = shellWords(*attach);
    // The window runs just the attach line; the follow request and the private environment already
    // went to tmux in the other copy.
    shown.follow.reset();
    shown.privateEnvironment.clear();
    auto result = m_window->open(shown, processes);
    // The agent runs in tmux whether or not a window shows it: it is followed either way.
    result.windowId = opened.windowId;
    result.paneId = opened.paneId;
    result.panePid = opened.panePid;
    return result;
}

} // namespace ovramac
