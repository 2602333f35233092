#pragma once

#include "ovramac/AgentRequestCommand.h"
#include "ovramac/FollowCommand.h"

#include <optional>
#include <string_view>
#include <vector>

namespace ovramac {

// Reads the whole of a text as an answer to an agent's request ("allow", "yes", "approve", "go
// ahead"; "deny", "no", "don't"), each alone or followed by "<tool> in <project>", "<project>"
// or "<tool>"; as "what's waiting" or "what needs me"; or as "continue <tool> in <project>" (or
// "resume"). Punctuation and capitals as voice-to-text writes them. Words that go on in any other
// way ("no thanks", "yes start codex") are none of these.
struct AgentRequestCommandParser {
    static std::optional<AgentRequestCommand> parse(std::string_view text,
                                                    const std::vector<ApprovedProject>& approvedProjects);
    // A line for an agent that is itself an answer ("Tell Claude in web, yes."), as that answer
    // to the same agent: a request waits for the agent's own decision channel, not for keys.
    static std::optional<AgentRequestCommand> answerIn(const FollowCommand& tell);
};

} // namespace ovramac
