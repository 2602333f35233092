// Any folder and prompt: the shell line runs exactly the tool's fixed code with the folder and
// the prompt (trimmed, cleaned, bounded, never an option) as plain words, and the AppleScript around it reads
// back as that line.

#include "ovramac/LaunchRequest.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/mac/MacTerminalProgram.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"

#include "fixtures/AppleScriptString.h"
#include "fixtures/ShellWords.h"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using namespace ovramac;

namespace {

constexpr std::string_view folderMark = "\x01"
                                        "folder";
constexpr std::string_view promptMark = "\x01"
                                        "prompt";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const auto tool = SupportedAgentTool::allCases()[input.ConsumeIntegralInRange<std::size_t>(0, 5)];
    const bool hasPrompt = input.ConsumeBool();
    const std::string folder = input.ConsumeRandomLengthString(64);
    const std::string prompt = input.ConsumeRemainingBytesAsString();
    const LaunchRequest request{std::string(tool.id()),
                                {"1", "app", folder, std::string(tool.id())},
                                hasPrompt ? std::optional(prompt) : std::nullopt};
    // The macOS forms, with their `open -a` fallbacks, or the Linux ones without.
    const MacToolFallbacks mac;
    const auto& fallbacks =
        input.ConsumeBool() ? static_cast<const ToolFallbacks&>(mac) : ToolFallbacks::none();
    const auto line = TerminalLauncher::command(request, fallbacks);

    // The same line for harmless marks shows where the folder and the prompt belong.
    // The prompt as the agent must get it: cleaned and bounded, never an option.
    const auto agentPrompt =
        TerminalLauncher::agentPrompt(hasPrompt ? std::optional(prompt) : std::nullopt).text;
    const bool promptShown = !agentPrompt.empty();
    const LaunchRequest marked{request.tool,
                               {"1", "app", std::string(folderMark), request.tool},
                               promptShown ? std::optional(std::string(promptMark)) : std::nullopt};
    const auto expected = testing::splitQuoted(TerminalLauncher::command(marked, fallbacks));
    const auto actual = testing::splitQuoted(line);
    if (!expected || !actual) std::abort();
    if (actual->skeleton != expected->skeleton || actual->words.size() != expected->words.size())
        std::abort();
    for (std::size_t i = 0; i < actual->words.size(); ++i) {
        const auto& word = expected->words[i];
        const std::string want = word == folderMark ? folder : word == promptMark ? agentPrompt : word;
        if (actual->words[i] != want) std::abort();
    }

    const std::string prefix = "tell application \"Terminal\" to do script \"";
    const auto script = MacTerminalProgram::appleScriptLine(line);
    if (!script.starts_with(prefix) || !script.ends_with('"')) std::abort();
    const auto literal = std::string_view(script).substr(prefix.size(), script.size() - prefix.size() - 1);
    if (testing::decodeAppleScriptString(literal) != line) std::abort();
    return 0;
}
