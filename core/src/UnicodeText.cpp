#include "ovramac/UnicodeText.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace ovramac {
namespace {

using CaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                             UErrorCode&);

// The empty locale name is ICU's root locale.
constexpr const char* rootLocale = "";

std::string mapCase(std::string_view text, CaseMapping mapping, uint32_t options = 0) {
    std::string result;
    result.reserve(text.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    mapping(rootLocale, options, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
            nullptr, status);
    return U_SUCCESS(status) ? result : std::string(text);
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::unique_ptr<icu::BreakIterator> makeCharacterIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(iterator) : nullptr;
}

void titleCaseWord(std::string_view word, std::string& out) {
    const auto before = out.size();
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToTitle(rootLocale, U_TITLECASE_WHOLE_STRING, nullptr,
                              icu::StringPiece(word.data(), static_cast<int32_t>(word.size())), sink, nullptr,
                              status);
    if (U_FAILURE(status)) {
        out.resize(before);
        out.append(word);
    }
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

} // namespace

bool UnicodeText::isWhitespace(char32_t character) {
    return u_isUWhiteSpace(static_cast<UChar32>(character));
}

std::string UnicodeText::trimmed(std::string_view text) {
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
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::string UnicodeText::lowercased(std::string_view text) {
    return mapCase(text, icu::CaseMap::utf8ToLower);
}

std::string UnicodeText::uppercased(std::string_view text) {
    return mapCase(text, icu::CaseMap::utf8ToUpper);
}

std::size_t UnicodeText::characterCount(std::string_view text) {
    if (isAscii(text)) {
        // In ASCII only CR LF joins two characters into one.
        std::size_t count = text.size();
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == '\r' && text[i] == '\n') --count;
        return count;
    }
    // Building an iterator loads rule data; one per thread, reused, keeps counting cheap.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = makeCharacterIterator();
    if (!iterator) return text.size();

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return text.size();
    iterator->setText(utext, status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        iterator->first();
        while (iterator->next() != icu::BreakIterator::DONE)
            ++count;
    }
    // Detach the iterator before the UText goes away.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return count;
}

std::string UnicodeText::capitalizedWords(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string result;
    result.reserve(text.size());

    int32_t index = 0;
    while (index < length) {
        // Copy a run of white space as it is, then title-case the word that follows it.
        const int32_t wordStart = runEnd(bytes, index, length, true);
        result.append(text.substr(static_cast<size_t>(index), static_cast<size_t>(wordStart - index)));
        const int32_t wordEnd = runEnd(bytes, wordStart, length, false);
        titleCaseWord(text.substr(static_cast<size_t>(wordStart), static_cast<size_t>(wordEnd - wordStart)),
                      result);
        index = wordEnd;
    }
    return result;
}

} // namespace ovramac
