#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace ovramac {

// Reading the Ovra server's answer to one "tools/call".
struct ToolReply {
    // The "structuredContent" object of a reply with this HTTP status and body, or nothing: a
    // status other than 200, a body that is not JSON, or one without a non-empty "result" object
    // holding a "structuredContent" object. Ill-formed UTF-8 in the body reads as U+FFFD. Of a
    // large reply only the first `maximumValues` values are kept, and of a deep one none below
    // `maximumDepth`: far more than any answer holds. Never throws.
    static std::optional<nlohmann::json> structuredResult(int status, std::string_view body);

    static constexpr std::size_t maximumValues = 20000;
    static constexpr std::size_t maximumDepth = 64;
};

} // namespace ovramac
