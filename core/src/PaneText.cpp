#include "ovramac/PaneText.h"

#include "ovramac/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ovramac {
namespace {

constexpr char escape = '\x1b';
constexpr char bell = '\x07';
constexpr std::string_view separator = " / ";
constexpr std::string_view ellipsis = "\u2026";

bool between(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// Sequences that carry a string (a title, a device control) up to a string terminator.
bool introducesString(char c) {
    return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// The offset just past the escape sequence that starts at `at`. A sequence cut short by a byte
// that cannot belong to it ends before that byte, so a line break inside one still counts.
std::size_t escapeEnd(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i == text.size()) return i;
    const auto kind = static_cast<unsigned char>(text[i]);
    if (kind == '[') {
        // Parameters and intermediates, then one final byte.
        for (++i; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (between(c, 0x40, 0x7E)) return i + 1;
            if (!between(c, 0x20, 0x3F)) return i;
        }
        return i;
    }
    if (introducesString(static_cast<char>(kind))) {
        for (++i; i < text.size(); ++i) {
            if (text[i] == bell) return i + 1;
            if (text[i] == escape) return i + 1 < text.size() && text[i + 1] == '\\' ? i + 2 : i;
            // A stray introducer must not swallow the rest of the pane.
            if (text[i] == '\n') return i;
        }
        return i;
    }
    // Intermediates (as in a character set choice, "ESC ( B"), then one final byte.
    while (i < text.size() && between(static_cast<unsigned char>(text[i]), 0x20, 0x2F))
        ++i;
    if (i < text.size() && between(static_cast<unsigned char>(text[i]), 0x30, 0x7E)) return i + 1;
    // A lone escape goes alone; what follows it stays.
    return i;
}

// The text without escape sequences and control characters but line breaks; a tab reads as a
// space so that the words it separated stay apart.
std::string withoutControls(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == static_cast<unsigned char>(escape)) {
            i = escapeEnd(text, i);
        } else if (c == '\n') {
            plain += '\n';
            ++i;
        } else if (c == '\t') {
            plain += ' ';
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            ++i;
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   between(static_cast<unsigned char>(text[i + 1]), 0x80, 0x9F)) {
            // A C1 control character, as the text is well-formed UTF-8 by now.
            i += 2;
        } else {
            plain += static_cast<char>(c);
            ++i;
        }
    }
    return plain;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = UnicodeText::trimmed(text.substr(0, end));
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::string PaneText::lastLines(std::string_view shown, std::size_t characters) {
    if (characters == 0) return {};
    const std::string plain = withoutControls(UnicodeText::repairedUtf8(shown));
    const auto lines = nonEmptyLines(plain);

    // Only as many lines from the end as can show, so a long scroll-back costs little.
    std::size_t first = lines.size();
    std::size_t counted = 0;
    while (first > 0 && counted <= characters) {
        --first;
        counted +=
            UnicodeText::characterCount(lines[first]) + (first + 1 < lines.size() ? separator.size() : 0);
    }

    std::string joined;
    std::vector<std::size_t> separatorsAt;
    for (auto i = first; i < lines.size(); ++i) {
        if (i > first) {
            separatorsAt.push_back(joined.size());
            joined += separator;
        }
        joined += lines[i];
    }
    if (UnicodeText::characterCount(joined) <= characters) return joined;

    // The ellipsis is one of the characters.
    const auto kept = UnicodeText::lastCharacters(joined, characters - 1);
    auto from = joined.size() - kept.size();
    // A cut inside a separator starts at the next line instead.
    for (const auto at : separatorsAt)
        if (from >= at && from < at + separator.size()) from = at + separator.size();
    return std::string(ellipsis) + joined.substr(from);
}

std::string PaneText::oneLine(std::string_view text, std::size_t characters) {
    const std::string plain = withoutControls(UnicodeText::repairedUtf8(text));
    std::string line;
    line.reserve(plain.size());
    for (std::string_view rest = plain; !rest.empty();) {
        const auto word = rest.substr(0, rest.find_first_of(" \n"));
        if (!word.empty()) {
            if (!line.empty()) line += ' ';
            line += word;
        }
        rest.remove_prefix(std::min(rest.size(), word.size() + 1));
    }
    return UnicodeText::shortened(UnicodeText::trimmed(line), characters);
}

std::string PaneText::withoutMarkdown(std::string_view text) {
    std::string prose;
    prose.reserve(text.size());
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (lineStart) {
            // Leading blanks, then one run of "#", ">", or a bullet followed by a blank.
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
                ++j;
            std::size_t marks = j;
            if (marks < text.size() && (text[marks] == '#' || text[marks] == '>')) {
                const char mark = text[marks];
                while (marks < text.size() && text[marks] == mark)
                    ++marks;
            } else if (marks < text.size() &&
                       (text[marks] == '-' || text[marks] == '*' || text[marks] == '+')) {
                ++marks;
            }
            if (marks > j && marks < text.size() && (text[marks] == ' ' || text[marks] == '\t')) {
                prose.append(text.substr(i, j - i));
                i = marks;
                lineStart = false;
                continue;
            }
            lineStart = false;
        }
        if (c == '\n') lineStart = true;
        if (c == '`') continue;
        // "**", "__" and longer runs mark emphasis; a single "*" or "_" stays unless it opens or
        // closes a word ("*this*", "_this_").
        if (c == '*' || c == '_') {
            std::size_t run = 1;
            while (i + run < text.size() && text[i + run] == c)
                ++run;
            const bool before = i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]));
            const bool after =
                i + run < text.size() && std::isalnum(static_cast<unsigned char>(text[i + run]));
            if (run >= 2 || before != after) {
                i += run - 1;
                continue;
            }
        }
        prose += c;
    }
    return prose;
}

} // namespace ovramac
