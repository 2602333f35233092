#include "ovramac/ToolReply.h"

#include "ovramac/UnicodeText.h"

namespace ovramac {
namespace {

// Builds the reply's tree, keeping at most `maximumValues` values and none nested deeper than
// `maximumDepth`: what lies past either is dropped as it is read. A reply of a million empty
// strings, or one nested a hundred thousand deep, would otherwise cost far more memory as a tree
// than as bytes, and the app reads only a few values near the top.
nlohmann::json parsed(std::string_view text) {
    std::size_t kept = 0;
    const nlohmann::json::parser_callback_t keep = [&kept](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::key || event == Event::object_end || event == Event::array_end) return true;
        return depth <= static_cast<int>(ToolReply::maximumDepth) && ++kept <= ToolReply::maximumValues;
    };
    return nlohmann::json::parse(text, keep, false);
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
