#pragma once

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

} // namespace ovramac
