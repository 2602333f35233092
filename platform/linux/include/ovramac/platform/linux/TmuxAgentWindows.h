#pragma once

#include "ovramac/platform/AgentWindows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The followed agents' windows in tmux: the windows of any session that carry the labels a
// followed launch gave them. Every tmux run is bounded, so a hung server never holds the caller
// for long.
class TmuxAgentWindows final : public AgentWindows {
public:
    // `tmux` is the program with any arguments that come before the command (a private server's
    // "-S path" in tests), as TmuxTerminalProgram takes it.
    explicit TmuxAgentWindows(ProgramLine tmux = {"/usr/bin/tmux", {}}, std::string procRoot = "/proc");

    bool isAvailable() const override;
    // One tmux run for all sessions.
    Listing list() const override;
    // What the pane shows, with its last lines of history, long lines joined.
    std::optional<std::string> shownText(const std::string& id) const override;
    // From the pane's process in /proc and its terminal's time of last write, with no tmux run.
    std::optional<PaneSigns> signs(const AgentWindow& window) const override;
    // Control characters become spaces, so that the text stays one line.
    Result typeLine(const std::string& id, const std::string& text) override;
    Result interrupt(const std::string& id) override;
    // A new session grouped with "ovramac", gone once its terminal detaches, showing the window.
    std::optional<ProgramLine> attachLine(const std::string& id) const override;

    // The tmux arguments, one command sequence, that label the window `id`.
    static std::vector<std::string> labelling(const std::string& id, const AgentLabels& labels);
    // The POSIX shell `line` for a followed window's pane, followed by a record of the time it
    // ended, made with `tmux` (the program and the arguments before its command): written even
    // when the app is not running, and when the line was interrupted.
    static std::string recordingFinish(const std::string& line, const ProgramLine& tmux);

    // A label as tmux stores it: every byte outside [A-Za-z0-9/._-] as "%XX", so that no value
    // holds a separator of the listing or anything tmux would expand.
    static std::string encoded(std::string_view text);
    // Nothing when `text` is not such an encoding.
    static std::optional<std::string> decoded(std::string_view text);
    // An id tmux gave a window: "@" and digits.
    static bool isWindowId(std::string_view id);

private:
    ProgramLine tmux(std::vector<std::string> arguments) const;
    Result run(std::vector<std::string> arguments) const;

    ProgramLine m_tmux;
    std::string m_procRoot;
};

} // namespace ovramac
