#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovramac::testing {

// The text an AppleScript string literal stands for, its quotes left off: a backslash escapes a
// quote, a backslash, n, t and r; a bare quote would end the literal. Nothing when the literal
// is not one AppleScript would read back as a whole.
inline std::optional<std::string> decodeAppleScriptString(std::string_view literal) {
    std::string decoded;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            decoded += c;
            continue;
        }
        if (++i == literal.size()) return std::nullopt;
        switch (literal[i]) {
        case '\\':
            decoded += '\\';
            break;
        case '"':
            decoded += '"';
            break;
        case 'n':
            decoded += '\n';
            break;
        case 't':
            decoded += '\t';
            break;
        case 'r':
            decoded += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return decoded;
}

} // namespace ovramac::testing
