#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/SupportedAgentTool.h"

#include <optional>
#include <string>

namespace ovramac {

// What the phone asks of an agent it follows: how it is going, to pass it a line, or to stop it.
struct FollowCommand {
    enum class Kind { status, tell, stop };

    Kind kind;
    // The approved project the words name; nothing when they name none.
    std::optional<ApprovedProject> project;
    // The tool named; nothing for the agent started last in the project.
    std::optional<SupportedAgentTool> tool;
    // For `tell`: the line for the agent, exactly as the phone wrote it.
    std::string text;

    bool operator==(const FollowCommand&) const = default;
};

} // namespace ovramac
