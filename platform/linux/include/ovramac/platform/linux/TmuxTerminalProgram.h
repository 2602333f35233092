#pragma once

#include "ovramac/platform/TerminalProgram.h"
#include "ovramac/platform/linux/LoginShellCommand.h"
#include "ovramac/platform/linux/TmuxCommand.h"

#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// Launches in tmux, for machines without a display: each one a new window of the session
// "ovramac", named after the project, in its folder, running the line in the user's interactive
// login shell and then an interactive shell, as the terminal window does. Users attach with
// `tmux attach -t ovramac`. A followed launch's pane has no shell after its agent: it stays,
// showing what the agent printed, and tells when it ended.
class TmuxTerminalProgram final : public TerminalProgram {
public:
    static constexpr std::string_view session = "ovramac";

    // `shell` is the user's login shell; `tmux` the program with any arguments that come before
    // the command (a private server's "-L name" in tests).
    explicit TmuxTerminalProgram(std::string shell, ProgramLine tmux = {"/usr/bin/tmux", {}});

    // `text` as one argument of a tmux command (TmuxCommand::argument).
    static std::string argument(std::string text);
    // The shell line of a followed launch of `toolName` with `token`: the line's agent, and only it
    // and what it starts, carry the token in their environment; "<Tool> ended at HH:MM." follows it.
    static std::string followedLine(const std::string& line, const std::string& token,
                                    std::string_view toolName);
    // The tmux commands, each after a ";", that keep a followed pane once its program ends.
    static std::vector<std::string> endedPane();

    // A new window in the session; `open` also names it and creates the session when missing.
    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;
    // Opened only when tmux said it opened the window; refused, with tmux's own words, when tmux is
    // missing or refuses. A line too long for tmux's command size, or one with a private
    // environment, reaches the pane as a file. The result names the window, its pane and the
    // pane's process.
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner& processes) const override;

private:
    // `arguments`, then the window's name and folder and the shell's argument vector.
    static std::vector<std::string> windowArguments(std::vector<std::string> arguments,
                                                    const TerminalWindow& window, const ProgramLine& shell);
    TerminalOpenResult run(std::vector<std::string> arguments) const;

    LoginShellCommand m_shell;
    TmuxCommand m_tmux;
};

} // namespace ovramac
