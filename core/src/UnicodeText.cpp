#include "ovramac/UnicodeText.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace ovramac {
namespace {

using CaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                             UErrorCode&);

// The empty locale name is ICU's root locale.
constexpr const char* rootLocale = "";

icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

template <char (*asciiMapping)(char)>
void mapCaseInto(std::string_view text, CaseMapping mapping, std::string& out) {
    // Full case mapping takes ASCII to ASCII, byte for byte; most spoken text is ASCII.
    if (UnicodeText::isAscii(text)) {
        out.resize(text.size());
        std::transform(text.begin(), text.end(), out.begin(), asciiMapping);
        return;
    }
    out.clear();
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    mapping(rootLocale, 0, piece(text), sink, nullptr, status);
    if (U_FAILURE(status)) out.assign(text);
}

std::unique_ptr<icu::BreakIterator> makeCharacterIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(iterator) : nullptr;
}

// The end of the run starting at `index` whose characters are (or are not) white space.
// Ill-formed bytes count as part of a word.
int32_t runEnd(const uint8_t* bytes, int32_t index, int32_t length, bool whitespace) {
    while (index < length) {
        int32_t next = index;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if ((c >= 0 && u_isUWhiteSpace(c)) != whitespace) break;
        index = next;
    }
    return index;
}

// Steps over at most `limit` user-perceived characters from the start; gives the byte offset
// reached and sets `walked` to the number of characters stepped over.
std::size_t walkCharacters(std::string_view text, std::size_t limit, std::size_t& walked) {
    walked = 0;
    if (UnicodeText::isAscii(text)) {
        // In ASCII only CR LF joins two bytes into one character.
        std::size_t offset = 0;
        while (offset < text.size() && walked < limit) {
            offset += (text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n') ? 2 : 1;
            ++walked;
        }
        return offset;
    }
    // Building an iterator loads rule data; one per thread, reused, keeps this cheap.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = makeCharacterIterator();
    if (!iterator) return 0;

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return 0;
    iterator->setText(utext, status);
    std::size_t offset = 0;
    if (U_SUCCESS(status)) {
        iterator->first();
        while (walked < limit) {
            const int32_t next = iterator->next();
            if (next == icu::BreakIterator::DONE) break;
            offset = static_cast<std::size_t>(next);
            ++walked;
        }
    }
    // Detach the iterator before the UText goes away.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return offset;
}

// The lower-case form of `word` from byte `from` on, mapped in the context of the whole word
// (so a final sigma stays final).
std::string lowercasedFrom(std::string_view word, std::size_t from) {
    if (UnicodeText::isAscii(word)) return UnicodeText::lowercased(word.substr(from));
    std::string lowered;
    icu::StringByteSink<std::string> sink(&lowered);
    icu::Edits edits;
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower(rootLocale, 0, piece(word), sink, &edits, status);
    if (U_FAILURE(status)) return std::string(word.substr(from));
    auto changes = edits.getFineIterator();
    const int32_t at = changes.destinationIndexFromSourceIndex(static_cast<int32_t>(from), status);
    if (U_FAILURE(status) || at < 0 || static_cast<std::size_t>(at) > lowered.size())
        return std::string(word.substr(from));
    return lowered.substr(static_cast<std::size_t>(at));
}

// The word with its first letter's user-perceived character in full upper case and every later
// character in lower case; what comes before that letter is kept as it is.
void capitalizeWord(std::string_view word, std::string& out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const auto length = static_cast<int32_t>(word.size());
    std::size_t start = 0;
    std::size_t walked = 0;
    while (start < word.size()) {
        const std::size_t characterLength = walkCharacters(word.substr(start), 1, walked);
        if (characterLength == 0) break;
        auto index = static_cast<int32_t>(start);
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c >= 0 && u_isalpha(c)) {
            const std::size_t restStart = start + characterLength;
            out.append(word.substr(0, start));
            out.append(UnicodeText::uppercased(word.substr(start, characterLength)));
            out.append(lowercasedFrom(word, restStart));
            return;
        }
        start += characterLength;
    }
    out.append(word);
}

} // namespace

bool UnicodeText::isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length;) {
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string UnicodeText::repairedUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string repaired;
    icu::UnicodeString::fromUTF8(piece(text)).toUTF8String(repaired);
    return repaired;
}

std::string UnicodeText::shownSafely(std::string_view text) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string shown;
    shown.reserve(text.size());
    for (int32_t index = 0; index < length;) {
        const int32_t start = index;
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c >= 0xA0 || (c >= 0x20 && c < 0x7F)) {
            shown.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
            continue;
        }
        for (int32_t at = start; at < index; ++at) {
            shown += "\\x";
            shown += hex[bytes[at] >> 4];
            shown += hex[bytes[at] & 0xF];
        }
    }
    return shown;
}

std::string_view UnicodeText::trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());

    const int32_t begin = runEnd(bytes, 0, length, true);
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

std::size_t UnicodeText::find(std::string_view text, std::string_view part) {
    return text.find(part);
}

bool UnicodeText::containsWords(std::string_view text, std::string_view words) {
    // Searching for the words themselves, not for a leading space, skips the many places where
    // a space starts no match.
    for (auto at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) {
        const auto end = at + words.size();
        if ((at == 0 || text[at - 1] == ' ') && (end == text.size() || text[end] == ' ')) return true;
    }
    return false;
}

bool UnicodeText::isAscii(std::string_view text) {
    unsigned char seen = 0;
    for (unsigned char c : text)
        seen |= c;
    return seen < 0x80;
}

void UnicodeText::lowercaseInto(std::string_view text, std::string& out) {
    mapCaseInto<asciiLower>(text, icu::CaseMap::utf8ToLower, out);
}

std::string UnicodeText::lowercased(std::string_view text) {
    std::string lowered;
    lowercaseInto(text, lowered);
    return lowered;
}

std::string UnicodeText::uppercased(std::string_view text) {
    std::string uppered;
    mapCaseInto<asciiUpper>(text, icu::CaseMap::utf8ToUpper, uppered);
    return uppered;
}

std::size_t UnicodeText::characterCount(std::string_view text) {
    std::size_t count = 0;
    walkCharacters(text, std::numeric_limits<std::size_t>::max(), count);
    return count;
}

std::string_view UnicodeText::droppingCharacters(std::string_view text, std::size_t count) {
    std::size_t walked = 0;
    return text.substr(walkCharacters(text, count, walked));
}

std::string_view UnicodeText::lastCharacters(std::string_view text, std::size_t count) {
    const std::size_t total = characterCount(text);
    return total <= count ? text : droppingCharacters(text, total - count);
}

std::string_view UnicodeText::prefixWithin(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    if (isAscii(text)) {
        // CR LF is one character: never cut between the two.
        const bool insidePair = bytes > 0 && text[bytes - 1] == '\r' && text[bytes] == '\n';
        return text.substr(0, insidePair ? bytes - 1 : bytes);
    }
    thread_local std::unique_ptr<icu::BreakIterator> iterator = makeCharacterIterator();
    if (!iterator) return {};
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    iterator->setText(utext, status);
    int32_t end = 0;
    if (U_SUCCESS(status)) {
        // The last boundary at or before the bound, which is first moved back to the start of
        // the character it falls in.
        auto bound = static_cast<int32_t>(bytes);
        while (bound > 0 &&
               (static_cast<unsigned char>(text[static_cast<std::size_t>(bound)]) & 0xC0) == 0x80)
            --bound;
        end = iterator->isBoundary(bound) ? bound : iterator->preceding(bound);
        if (end == icu::BreakIterator::DONE) end = 0;
    }
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return text.substr(0, static_cast<std::size_t>(end));
}

std::string UnicodeText::capitalizedWords(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string result;
    result.reserve(text.size());

    int32_t index = 0;
    while (index < length) {
        // Copy a run of white space as it is, then capitalise the word that follows it.
        const int32_t wordStart = runEnd(bytes, index, length, true);
        result.append(text.substr(static_cast<size_t>(index), static_cast<size_t>(wordStart - index)));
        const int32_t wordEnd = runEnd(bytes, wordStart, length, false);
        capitalizeWord(text.substr(static_cast<size_t>(wordStart), static_cast<size_t>(wordEnd - wordStart)),
                       result);
        index = wordEnd;
    }
    return result;
}

std::string UnicodeText::shortened(std::string_view text, std::size_t count) {
    if (characterCount(text) <= count) return std::string(text);
    if (count == 0) return {};
    const auto rest = droppingCharacters(text, count - 1);
    return std::string(text.substr(0, text.size() - rest.size())) + "\u2026";
}

} // namespace ovramac
