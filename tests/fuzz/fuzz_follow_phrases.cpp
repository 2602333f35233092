// Spoken text and an approved-project list, both cut from the fuzzer's bytes, read as a follow
// phrase and as words about the agents' requests; and the same text made fit to be said.

#include "ovramac/AgentRequestCommandParser.h"
#include "ovramac/FollowCommandParser.h"
#include "ovramac/PaneText.h"
#include "ovramac/UnicodeText.h"

#include <algorithm>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using namespace ovramac;

namespace {

void requireApproved(const std::optional<ApprovedProject>& project,
                     const std::vector<ApprovedProject>& projects) {
    if (project && std::find(projects.begin(), projects.end(), *project) == projects.end()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<ApprovedProject> projects;
    const auto count = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < count; ++i)
        projects.push_back(
            {std::to_string(i), input.ConsumeRandomLengthString(24), "/p/" + std::to_string(i), "claude"});
    const auto characters = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::string text = input.ConsumeRemainingBytesAsString();

    if (const auto follow = FollowCommandParser::parse(text, projects)) {
        requireApproved(follow->project, projects);
        // A line for an agent is the original text's own end, never an empty one.
        if (follow->kind == FollowCommand::Kind::tell && follow->project &&
            (follow->text.empty() || !UnicodeText::trimmed(text).ends_with(follow->text)))
            std::abort();
        if (const auto answer = AgentRequestCommandParser::answerIn(*follow)) {
            if (answer->project != follow->project || answer->tool != follow->tool) std::abort();
        }
    }
    if (const auto request = AgentRequestCommandParser::parse(text, projects)) {
        requireApproved(request->project, projects);
        if (request->project && !request->unknownPlace.empty()) std::abort();
    }

    const auto line = PaneText::oneLine(text, characters);
    if (!UnicodeText::isValidUtf8(line) || UnicodeText::characterCount(line) > characters) std::abort();
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        std::abort();
    const auto last = PaneText::lastLines(text, characters);
    if (!UnicodeText::isValidUtf8(last) || UnicodeText::characterCount(last) > characters) std::abort();
    return 0;
}
