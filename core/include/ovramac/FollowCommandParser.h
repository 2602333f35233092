#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/FollowCommand.h"

#include <optional>
#include <string>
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
    // The text's normalised words as voice-to-text punctuates them, read as if typed: a leading
    // "what's" or "how's" spelt out, a comma, colon or semicolon that ends a word dropped.
    static std::string spokenWords(std::string_view text);
    // The words without the marks a question or a sentence ends in, which no name ends in.
    static std::string_view withoutEndMarks(std::string_view words);
    // The tool `words` name by one of its spoken names, whole: "bob" or "the agent" name none.
    static std::optional<SupportedAgentTool> toolNamed(std::string_view words);
    // The approved project `place` (normalised words) names whole, or nothing.
    static const ApprovedProject* projectNamed(std::string_view place,
                                               const std::vector<ApprovedProject>& approvedProjects);
};

} // namespace ovramac
