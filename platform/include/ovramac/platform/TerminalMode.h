#pragma once

#include <optional>
#include <string_view>

namespace ovramac {

// Where launches open: a terminal window, a tmux window, or whichever fits ("auto": a window where
// a display exists, tmux otherwise).
enum class TerminalMode { automatic, window, tmux };

// The names the setting is stored under.
constexpr std::string_view nameOf(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::window:
        return "window";
    case TerminalMode::tmux:
        return "tmux";
    case TerminalMode::automatic:
        break;
    }
    return "auto";
}

constexpr std::optional<TerminalMode> terminalModeNamed(std::string_view name) {
    for (const auto mode : {TerminalMode::automatic, TerminalMode::window, TerminalMode::tmux})
        if (nameOf(mode) == name) return mode;
    return std::nullopt;
}

} // namespace ovramac
