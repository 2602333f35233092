#include "ovramac/platform/mac/MacTerminalProgram.h"

namespace ovramac {

std::string MacTerminalProgram::appleScriptEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string MacTerminalProgram::appleScriptLine(std::string_view commandLine) {
    // Without a target window, "do script" opens a new one, so each launch gets its own.
    return "tell application \"Terminal\" to do script \"" + appleScriptEscaped(commandLine) + "\"";
}

std::optional<ProgramLine> MacTerminalProgram::invocation(const std::string& commandLine) const {
    return ProgramLine{"/usr/bin/osascript", {"-e", appleScriptLine(commandLine)}};
}

} // namespace ovramac
