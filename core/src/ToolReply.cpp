#include "ovramac/ToolReply.h"

#include "ovramac/UnicodeText.h"

namespace ovramac {

std::optional<nlohmann::json> ToolReply::structuredResult(int status, std::string_view body) {
    if (status != 200) return std::nullopt;
    // One ill-formed byte would make the whole answer unreadable; repaired, only the message
    // that holds it is affected.
    auto reply = UnicodeText::isValidUtf8(body)
                     ? nlohmann::json::parse(body, nullptr, false)
                     : nlohmann::json::parse(UnicodeText::repairedUtf8(body), nullptr, false);
    if (!reply.is_object() || reply.empty()) return std::nullopt;
    const auto result = reply.find("result");
    if (result == reply.end() || !result->is_object() || result->empty()) return std::nullopt;
    const auto structured = result->find("structuredContent");
    if (structured == result->end() || !structured->is_object()) return std::nullopt;
    // Moved out rather than copied: a deep reply would otherwise be walked a second time.
    return std::move(*structured);
}

} // namespace ovramac
