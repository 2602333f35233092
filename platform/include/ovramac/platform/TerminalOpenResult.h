#pragma once

#include <cstdint>
#include <string>

namespace ovramac {

// How opening a terminal window ended: opened, or which program refused, in the system's words.
struct TerminalOpenResult {
    enum class Kind { opened, terminalFailed, tmuxRefused };

    Kind kind = Kind::opened;
    // Empty when opened.
    std::string reason;
    // The tmux window the launch runs in ("@3"), when it runs in one.
    std::string windowId = {};
    // Its pane ("%4") and the pane's first process, the launch's shell.
    std::string paneId = {};
    std::int64_t panePid = 0;
    // Why a launch that left the choice to the app runs in tmux where a window was looked for;
    // empty otherwise.
    std::string inTmuxBecause = {};
    // The name of the program that refused by not being there ("tmux"); empty otherwise.
    std::string missingProgram = {};

    static TerminalOpenResult opened() { return {}; }
    static TerminalOpenResult terminalFailed(std::string reason) {
        return {Kind::terminalFailed, std::move(reason)};
    }
    static TerminalOpenResult tmuxRefused(std::string reason) {
        return {Kind::tmuxRefused, std::move(reason)};
    }
    // The same refusal, said as `program` (a path) not being installed.
    TerminalOpenResult missing(const std::string& program) && {
        missingProgram = program.substr(program.rfind('/') + 1);
        return std::move(*this);
    }

    explicit operator bool() const { return kind == Kind::opened; }
    bool operator==(const TerminalOpenResult&) const = default;
};

} // namespace ovramac
