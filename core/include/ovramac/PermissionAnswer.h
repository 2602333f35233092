#pragma once

#include "ovramac/SupportedAgentTool.h"

#include <optional>
#include <string>

namespace ovramac {

// An answer to an agent's permission request, in the form the agent's own decision channel takes.
struct PermissionAnswer {
    bool allow;
    // Told to the model on a deny, so it knows why and goes on.
    static constexpr std::string_view deniedMessage = "The person denied this from their phone.";

    // What a PermissionRequest hook prints on stdout (Claude Code, Codex); nothing for a tool
    // whose hooks cannot answer.
    std::optional<std::string> hookOutput(SupportedAgentTool tool) const;
    // The body of OpenCode's POST /permission/{id}/reply.
    std::string openCodeReplyBody() const;
};

} // namespace ovramac
