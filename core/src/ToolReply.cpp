#include "ovramac/ToolReply.h"

#include "ovramac/UnicodeText.h"

namespace ovramac {
namespace {

// Counts the values of a JSON text and gives up past a bound, building nothing: a reply of a
// million empty strings would otherwise cost far more memory as a tree than as bytes.
class ValueCounter final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueCounter(std::size_t maximum) : m_left(maximum) {}

    bool null() override { return counted(); }
    bool boolean(bool) override { return counted(); }
    bool number_integer(number_integer_t) override { return counted(); }
    bool number_unsigned(number_unsigned_t) override { return counted(); }
    bool number_float(number_float_t, const string_t&) override { return counted(); }
    bool string(string_t&) override { return counted(); }
    bool binary(binary_t&) override { return counted(); }
    bool start_object(std::size_t) override { return counted(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return counted(); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool counted() { return m_left-- > 0; }
    std::size_t m_left;
};

// A well-formed text of at most `maximumValues` values.
bool withinBound(std::string_view text) {
    ValueCounter counter(ToolReply::maximumValues);
    return nlohmann::json::sax_parse(text, &counter, nlohmann::json::input_format_t::json, false);
}

nlohmann::json parsed(std::string_view text) {
    if (!withinBound(text)) return nlohmann::json();
    return nlohmann::json::parse(text, nullptr, false);
}

} // namespace

std::optional<nlohmann::json> ToolReply::structuredResult(int status, std::string_view body) {
    if (status != 200) return std::nullopt;
    // One ill-formed byte would make the whole answer unreadable; repaired, only the message
    // that holds it is affected.
    auto reply = UnicodeText::isValidUtf8(body) ? parsed(body) : parsed(UnicodeText::repairedUtf8(body));
    if (!reply.is_object() || reply.empty()) return std::nullopt;
    const auto result = reply.find("result");
    if (result == reply.end() || !result->is_object() || result->empty()) return std::nullopt;
    const auto structured = result->find("structuredContent");
    if (structured == result->end() || !structured->is_object()) return std::nullopt;
    // Moved out rather than copied: a deep reply would otherwise be walked a second time.
    return std::move(*structured);
}

} // namespace ovramac
