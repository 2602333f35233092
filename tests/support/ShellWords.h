#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac::testing {

// A shell line cut into what the shell runs as code and the quoted words it only passes on.
struct QuotedLine {
    // The line with each quoted word replaced by "Q".
    std::string skeleton;
    // The text of each quoted word, as the shell sees it.
    std::vector<std::string> words;

    bool operator==(const QuotedLine&) const = default;
};

// Reads single-quoted pieces ('...') and backslash-escaped characters the way a POSIX shell does;
// pieces with nothing between them make one word. Nothing when a quote is left open or the line
// ends in a backslash. Double quotes and expansions are not read: lines under test have none
// outside single quotes.
inline std::optional<QuotedLine> splitQuoted(std::string_view line) {
    QuotedLine split;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '\'' && line[i] != '\\') {
            split.skeleton += line[i++];
            continue;
        }
        std::string word;
        while (i < line.size() && (line[i] == '\'' || line[i] == '\\')) {
            if (line[i] == '\\') {
                if (i + 1 == line.size()) return std::nullopt;
                word += line[i + 1];
                i += 2;
                continue;
            }
            const auto close = line.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            word.append(line.substr(i + 1, close - i - 1));
            i = close + 1;
        }
        split.skeleton += 'Q';
        split.words.push_back(std::move(word));
    }
    return split;
}

} // namespace ovramac::testing
