#pragma once

#include "ovramac/platform/ProgramLine.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// One tmux program to run commands with: the bound on every run, and what a refusal says. Both the
// launches and the followed panes run tmux through it.
class TmuxCommand {
public:
    // tmux answers in milliseconds; a hung server must not hold its caller for long.
    static constexpr auto bound = std::chrono::seconds(5);

    struct Result {
        bool done = false;
        // What tmux printed, when done.
        std::string output;
        // tmux's own words, or why it did not run, when not done.
        std::string refusal;
        // tmux ran and said no server is running (only some commands can say it).
        bool noServer = false;
        // tmux ran and exited by itself in time, whatever its status.
        bool exited = false;

        explicit operator bool() const { return done; }
    };

    // `tmux` is the program with any arguments that come before a command (a private server's
    // "-L name" in tests). It is run with "-u": without a locale in the environment tmux would show
    // every byte past ASCII as "_".
    explicit TmuxCommand(ProgramLine tmux = {"/usr/bin/tmux", {}});

    const std::string& program() const { return m_tmux.program; }
    bool isInstalled() const;
    // The program line of `arguments`, for a terminal to run.
    ProgramLine line(std::vector<std::string> arguments) const;
    // Runs `arguments`, waiting at most `bound`.
    Result run(std::vector<std::string> arguments) const;

    // `text` as one argument of a tmux command: tmux reads an argument that ends in ";" as the end
    // of a command, even in an argument vector, and one that ends in "\;" as ending in ";".
    static std::string argument(std::string text);
    // `text` where tmux expands formats (#{...}, #(command)): each "#" doubled, but a run of "#"
    // just before "[", which tmux keeps as it stands (a style for the status line).
    static std::string formatEscaped(std::string_view text);
    // An id tmux gave a window ("@3") or a pane ("%4").
    static bool isWindowId(std::string_view id);
    static bool isPaneId(std::string_view id);

private:
    ProgramLine m_tmux;
};

} // namespace ovramac
