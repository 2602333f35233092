// Spoken text and an approved-project list, both cut from the fuzzer's bytes.

#include "ovramac/SessionCommandParser.h"
#include "ovramac/SupportedAgentTool.h"

#include <algorithm>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using namespace ovramac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<ApprovedProject> projects;
    const auto count = input.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < count; ++i) {
        const auto toolChoice = input.ConsumeIntegralInRange<std::size_t>(0, 7);
        std::string tool = toolChoice < 6    ? std::string(SupportedAgentTool::allCases()[toolChoice].id())
                           : toolChoice == 6 ? std::string()
                                             : std::string("vim");
        projects.push_back({std::to_string(i), input.ConsumeRandomLengthString(24), "/p/" + std::to_string(i),
                            std::move(tool)});
    }
    const std::string text = input.ConsumeRemainingBytesAsString();

    (void)SessionCommandParser::looksLikeLaunchCommand(text);
    const auto request = SessionCommandParser::parse(text, projects);
    if (request) {
        // Only an approved project, copied whole, and only one of the six tools.
        if (std::find(projects.begin(), projects.end(), request->project) == projects.end()) std::abort();
        if (!SupportedAgentTool::fromRawValue(request->tool)) std::abort();
    }
    // The parser keeps the last list's names: another list in between must not change the answer.
    (void)SessionCommandParser::parse(text, {{"x", "something else", "/x", "codex"}});
    if (SessionCommandParser::parse(text, projects) != request) std::abort();
    return 0;
}
