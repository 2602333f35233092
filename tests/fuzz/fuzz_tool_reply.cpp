// A server's reply body: read without a crash, and when a result comes out it is the
// "structuredContent" object of the reply, whole, with ill-formed UTF-8 read as U+FFFD.

#include "ovramac/ToolReply.h"
#include "ovramac/UnicodeText.h"

#include <cstdlib>

using namespace ovramac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (ToolReply::structuredResult(204, body)) std::abort();
    const auto result = ToolReply::structuredResult(200, body);
    if (!result) return 0;
    if (!result->is_object()) std::abort();
    const auto reply = nlohmann::json::parse(UnicodeText::repairedUtf8(body), nullptr, false);
    if (reply.at("result").at("structuredContent") != *result) std::abort();
    return 0;
}
