#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/FollowCommand.h"

#include <optional>
#include <string_view>
#include <vector>

namespace ovramac {

// Reads the phrases that ask about an agent already running, recognised only at the start of
// the text: "what is <tool> doing in <project>", "how is <project> going", "status of <project>",
// "tell <tool> in <project> <text>", "answer <project> <text>", "reply to <project> <text>" and
// "stop <tool> in <project>". Projects and tools are matched as launch commands match them.
struct FollowCommandParser {
    // The command the text begins with; its project is empty when the words name no approved
    // project. Nothing when the text begins with none of the phrases.
    static std::optional<FollowCommand> parse(std::string_view text,
                                              const std::vector<ApprovedProject>& approvedProjects);
};

} // namespace ovramac
