#pragma once

#include "ovramac/platform/ProgramLine.h"

#include <string>
#include <string_view>

namespace ovramac {

// One POSIX shell word in single quotes; only single quotes inside need escaping.
inline std::string shellQuoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// A program line as one shell command line, each word quoted.
inline std::string shellWords(const ProgramLine& line) {
    std::string words = shellQuoted(line.program);
    for (const auto& argument : line.arguments)
        words += " " + shellQuoted(argument);
    return words;
}

} // namespace ovramac
