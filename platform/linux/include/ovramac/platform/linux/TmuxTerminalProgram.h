#pragma once

#include "ovramac/platform/TerminalProgram.h"
#include "ovramac/platform/linux/LoginShellCommand.h"

#include <string>
#include <string_view>

namespace ovramac {

// Launches in tmux, for machines without a display: each one a new window of the session
// "ovramac", named after the project, in its folder, running the line in the user's interactive
// login shell and then an interactive shell, as the terminal window does. Users attach with
// `tmux attach -t ovramac`.
class TmuxTerminalProgram final : public TerminalProgram {
public:
    static constexpr std::string_view session = "ovramac";

    // `shell` is the user's login shell; `tmux` the program with any arguments that come before
    // the command (a private server's "-L name" in tests).
    explicit TmuxTerminalProgram(std::string shell, ProgramLine tmux = {"/usr/bin/tmux", {}});

    // `text` as one argument of a tmux command: tmux reads an argument that ends in ";" as the end
    // of a command, even in an argument vector, and one that ends in "\;" as ending in ";".
    static std::string argument(std::string text);

    // A new window in the session; `open` also names it and creates the session when missing.
    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;
    // Opened only when tmux said it opened the window; refused, with tmux's own words, when tmux is
    // missing or refuses. A line too long for tmux's command size reaches the pane as a file. A
    // followed launch's window carries its labels and records its finish; the result names it.
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner& processes) const override;

private:
    // tmux with `arguments`, then the window's options and the shell's argument vector.
    ProgramLine tmux(std::vector<std::string> arguments, const TerminalWindow& window) const;
    TerminalOpenResult run(const ProgramLine& line) const;
    // `opened` once its window carries `labels`; a window that could not be labelled is closed.
    TerminalOpenResult labelled(TerminalOpenResult opened, const AgentLabels& labels) const;

    LoginShellCommand m_shell;
    ProgramLine m_tmux;
};

} // namespace ovramac
