#include "ovramac/PermissionAnswer.h"

#include <nlohmann/json.hpp>

namespace ovramac {

std::optional<std::string> PermissionAnswer::hookOutput(SupportedAgentTool tool) const {
    if (tool != SupportedAgentTool::claude && tool != SupportedAgentTool::codex) return std::nullopt;
    nlohmann::json decision{{"behavior", allow ? "allow" : "deny"}};
    if (!allow) decision["message"] = deniedMessage;
    return nlohmann::json{
        {"hookSpecificOutput", {{"hookEventName", "PermissionRequest"}, {"decision", decision}}}}
        .dump();
}

std::string PermissionAnswer::openCodeReplyBody() const {
    // "once", never "always": the phone answers this request, not every like it.
    return nlohmann::json{{"reply", allow ? "once" : "reject"}}.dump();
}

} // namespace ovramac
