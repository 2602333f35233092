#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ovramac {

// A text in lower case (full mapping, root locale) that remembers where each part of it came
// from, so a place found in the lower text can be cut from the original. Case mapping changes
// byte lengths ("İ" lowers to two characters, "ẞ" to a shorter one), so offsets never carry over.
class LowercasedText {
public:
    explicit LowercasedText(std::string_view original);
    ~LowercasedText();
    LowercasedText(LowercasedText&&) noexcept;
    LowercasedText& operator=(LowercasedText&&) noexcept;

    const std::string& text() const { return m_text; }
    // Where a byte offset into text() falls in the original text.
    std::size_t originalOffset(std::size_t offset) const;

private:
    struct Changes;
    std::string m_text;
    std::size_t m_originalSize;
    std::unique_ptr<Changes> m_changes; // absent when nothing changed length (ASCII)
};

} // namespace ovramac
