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

    static TerminalOpenResult opened() { return {}; }
    static TerminalOpenResult terminalFailed(std::string reason) {
        return {Kind::terminalFailed, std::move(reason)};
    }
    static TerminalOpenResult tmuxRefused(std::string reason) {
        return {Kind::tmuxRefused, std::move(reason)};
    }

    explicit operator bool() const { return kind == Kind::opened; }
    bool operator==(const TerminalOpenResult&) const = default;
};

} // namespace ovramac
