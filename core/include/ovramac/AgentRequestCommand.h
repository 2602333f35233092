#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/SupportedAgentTool.h"

#include <optional>
#include <string>

namespace ovramac {

// What the phone says about the agents' own requests: an answer to one, a question for what
// waits, or to take up a tool's last session in a project.
struct AgentRequestCommand {
    enum class Kind { allow, deny, whatsWaiting, resume };

    Kind kind;
    // The approved project the words name; nothing when they name none.
    std::optional<ApprovedProject> project;
    // The tool named; nothing when none is.
    std::optional<SupportedAgentTool> tool;
    // The words of a place that is not an approved project, as normalised; empty otherwise.
    std::string unknownPlace;

    bool operator==(const AgentRequestCommand&) const = default;
};

} // namespace ovramac
