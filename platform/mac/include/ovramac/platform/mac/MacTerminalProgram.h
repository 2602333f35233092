#pragma once

#include "ovramac/platform/TerminalProgram.h"

#include <string_view>

namespace ovramac {

// macOS: Terminal runs the line in a new window, driven by one AppleScript line through osascript.
class MacTerminalProgram final : public TerminalProgram {
public:
    std::optional<ProgramLine> invocation(const std::string& commandLine) const override;

    // The text as the inside of an AppleScript string literal: backslashes doubled first, then
    // each double quote preceded by a backslash; nothing else changes.
    static std::string appleScriptEscaped(std::string_view text);
    // tell application "Terminal" to do script "<escaped line>"
    static std::string appleScriptLine(std::string_view commandLine);
};

} // namespace ovramac
