#include "ovramac/LowercasedText.h"

#include "ovramac/UnicodeText.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>

namespace ovramac {

struct LowercasedText::Changes {
    icu::Edits edits;
};

LowercasedText::LowercasedText(std::string_view original) : m_originalSize(original.size()) {
    // ASCII lower-cases byte for byte: the offsets are the same.
    if (UnicodeText::isAscii(original)) {
        m_text = UnicodeText::lowercased(original);
        return;
    }
    auto changes = std::make_unique<Changes>();
    icu::StringByteSink<std::string> sink(&m_text);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name is ICU's root locale, as for UnicodeText::lowercased.
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(original.data(), static_cast<int32_t>(original.size())),
                              sink, &changes->edits, status);
    if (U_FAILURE(status)) {
        m_text = std::string(original);
        return;
    }
    m_changes = std::move(changes);
}

LowercasedText::~LowercasedText() = default;
LowercasedText::LowercasedText(LowercasedText&&) noexcept = default;
LowercasedText& LowercasedText::operator=(LowercasedText&&) noexcept = default;

std::size_t LowercasedText::originalOffset(std::size_t offset) const {
    if (offset >= m_text.size()) return m_originalSize;
    if (!m_changes) return offset;
    UErrorCode status = U_ZERO_ERROR;
    // The fine iterator keeps every changed character apart, so an offset between two of them
    // maps to the boundary between their originals.
    auto iterator = m_changes->edits.getFineIterator();
    const int32_t source = iterator.sourceIndexFromDestinationIndex(static_cast<int32_t>(offset), status);
    return U_SUCCESS(status) && source >= 0 ? static_cast<std::size_t>(source) : m_originalSize;
}

} // namespace ovramac
