#pragma once

#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/linux/PaneProcesses.h"
#include "ovramac/platform/linux/TmuxCommand.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The followed agents' panes in tmux. The listing gives every pane of the server; which of them
// are followed, the caller knows from what it launched. Every tmux run is bounded, so a hung server
// never holds the caller for long.
class TmuxAgentWindows final : public AgentWindows {
public:
    // `tmux` is the program with any arguments that come before the command (a private server's
    // "-S path" in tests), as TmuxTerminalProgram takes it; `shell` the user's login shell, for a
    // shell opened in a pane whose agent has ended.
    explicit TmuxAgentWindows(ProgramLine tmux = {"/usr/bin/tmux", {}}, std::string procRoot = "/proc",
                              std::string shell = "/bin/sh");

    bool isAvailable() const override;
    // One tmux run for all sessions.
    Listing list() const override;
    AgentProcess process(const AgentWindow& window, const AgentProcess* known) const override;
    // What the pane shows, with its last lines of history, long lines joined.
    std::optional<std::string> shownText(const std::string& paneId) const override;
    // From the pane's process in /proc and its terminal's time of last write, with no tmux run.
    std::optional<PaneSigns> signs(const AgentWindow& window) const override;
    // Control characters become spaces, so that the text stays one line.
    Result typeLine(const std::string& paneId, const std::string& text) override;
    Result interrupt(const std::string& paneId) override;
    Result openShell(const std::string& paneId, const std::string& folder) override;
    // A new session grouped with "ovramac", gone once its terminal detaches, showing the window.
    std::optional<ProgramLine> attachLine(const std::string& id) const override;

    // The fields of one listing line (after the listing's mark) as a pane; nothing for a line that
    // is not one.
    static std::optional<ListedPane> parsedPane(std::string_view line);

private:
    Result run(std::vector<std::string> arguments) const;

    TmuxCommand m_tmux;
    PaneProcesses m_processes;
    std::string m_shell;
};

} // namespace ovramac
