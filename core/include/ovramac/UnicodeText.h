#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovramac {

// The text rules shared by the parser and the records, on UTF-8 strings. Case mapping is the
// full Unicode mapping of the root locale, so the user's language never changes a result.
// Ill-formed UTF-8 never throws: bytes that are not a character pass through unchanged.
struct UnicodeText {
    // The part of `text` without Unicode white space and line breaks at either end.
    static std::string_view trimmed(std::string_view text);
    static bool isValidUtf8(std::string_view text);
    // The text with every ill-formed byte sequence replaced by U+FFFD; well-formed text unchanged.
    static std::string repairedUtf8(std::string_view text);
    // The text as one line anyone can read: characters kept, control characters and ill-formed
    // bytes written as \xNN, so that a NUL or a stray byte shows where it is.
    static std::string shownSafely(std::string_view text);

    // The byte offset of the first occurrence of `part`, a plain substring test; npos when none.
    static std::size_t find(std::string_view text, std::string_view part);
    static bool contains(std::string_view text, std::string_view part) {
        return find(text, part) != std::string_view::npos;
    }

    // Whether `words` occurs in the text with a space (U+0020) or an end of the text on either
    // side: the same as finding " words " in the text padded with one space at both ends.
    static bool containsWords(std::string_view text, std::string_view words);

    // Whether every byte is ASCII: then case mapping works byte for byte and keeps offsets.
    static bool isAscii(std::string_view text);

    static std::string lowercased(std::string_view text);
    // lowercased(text) written into `out`, reusing its storage; `text` must not lie within `out`.
    static void lowercaseInto(std::string_view text, std::string& out);
    static std::string uppercased(std::string_view text);

    // User-perceived characters (extended grapheme clusters).
    static std::size_t characterCount(std::string_view text);
    // The text without its first `count` user-perceived characters.
    static std::string_view droppingCharacters(std::string_view text, std::size_t count);
    // The end of the text made of its last `count` user-perceived characters (all of it when it
    // has fewer).
    static std::string_view lastCharacters(std::string_view text, std::size_t count);
    // The longest start of the text, in whole user-perceived characters, of at most `bytes` bytes.
    static std::string_view prefixWithin(std::string_view text, std::size_t bytes);
    // The text when it has at most `count` user-perceived characters, else its first `count` - 1
    // followed by an ellipsis.
    static std::string shortened(std::string_view text, std::size_t count);

    // Each white-space separated word with the user-perceived character of its first letter in
    // full upper case ("ßtool" gives "SStool") and what follows in lower case.
    static std::string capitalizedWords(std::string_view text);
};

} // namespace ovramac
