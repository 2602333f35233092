#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovramac {

// What a terminal pane showed, made fit to be said: the last lines that hold anything.
struct PaneText {
    static constexpr std::size_t spokenCharacters = 300;

    // The last non-empty lines of `shown`, with escape sequences and other control characters
    // removed and each line's surrounding blanks trimmed, joined by " / "; at most `characters`
    // user-perceived characters, the end kept (an ellipsis marks a cut start). Empty when nothing
    // is shown.
    static std::string lastLines(std::string_view shown, std::size_t characters = spokenCharacters);

    // Text an agent wrote (a last message, a command it asks to run) as one line to be said: with
    // escape sequences and other control characters removed, every run of white space and line
    // breaks one space, trimmed; at most `characters` user-perceived characters, the start kept
    // (an ellipsis marks a cut end).
    static std::string oneLine(std::string_view text, std::size_t characters);

    // An agent's message, which agents write in Markdown, as prose to be heard: without the marks
    // of emphasis and code, and without the marks that start a heading, a list item or a quote.
    // Underscores inside words (snake_case) and lone asterisks (2 * 3) stay.
    static std::string withoutMarkdown(std::string_view text);
};

} // namespace ovramac
