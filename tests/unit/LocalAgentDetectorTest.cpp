#include "ovramac/LocalAgentDetector.h"

#include "Printers.h"

#include "ovramac/platform/PosixProcessRunner.h"

#include "ProcessTable.h"
#include "RecordingProcessRunner.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ovramac {

namespace {

using Tool = SupportedAgentTool;
using Tools = std::vector<Tool>;

struct ListingCase {
    std::string_view listing;
    Tools expected;
};

class ParseActiveTools : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ParseActiveTools, MatchesWholeLastComponentsCaseFree) {
    EXPECT_EQ(LocalAgentDetector::parseActiveTools(GetParam().listing), GetParam().expected)
        << GetParam().listing;
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ParseActiveTools,
    ::testing::Values(ListingCase{"", {}}, ListingCase{"\n\n", {}},
                      ListingCase{"/usr/local/bin/claude\ncodex\n", {Tool::claude, Tool::codex}},
                      ListingCase{"  /opt/homebrew/bin/Gemini  \n", {Tool::gemini}},
                      ListingCase{"opencode\r\nlaunchd\r\n", {Tool::opencode}},
                      ListingCase{"codex\ncodex\n/x/codex\n", {Tool::codex}},
                      ListingCase{"/Applications/Grok Build.app/Contents/MacOS/Grok Build\n", {}},
                      ListingCase{"agent\ncursor-agent\n", {Tool::grokBuild}},
                      ListingCase{"/Applications/Cursor.app/Contents/MacOS/Cursor\n", {Tool::grokBuild}},
                      ListingCase{"agy\n", {Tool::antigravity}}, ListingCase{"Claude\n", {Tool::claude}},
                      ListingCase{"claude-bridge\nnode\n", {}},
                      ListingCase{"/usr/bin/codex/\n", {Tool::codex}},
                      ListingCase{"\u2003gemini\u2028\nzsh", {Tool::gemini}},
                      // Catalog order, not listing order.
                      ListingCase{"opencode\ngemini\nagy\nclaude\n",
                                  {Tool::claude, Tool::antigravity, Tool::gemini, Tool::opencode}}));

TEST(DetectActiveTools, AsksPsForEveryCommandNameOnly) {
    testing::RecordingProcessRunner processes;
    processes.output = "launchd\n/usr/local/bin/codex\n";
    EXPECT_EQ(LocalAgentDetector::detectActiveTools(processes), Tools{Tool::codex});
    ASSERT_EQ(processes.started.size(), 1U);
    EXPECT_EQ(processes.started[0], (ProgramLine{"/bin/ps", {"-eo", "comm="}}));
}

TEST(DetectActiveTools, GivesNothingWhenPsFailsOrSpeaksNoUtf8) {
    testing::RecordingProcessRunner processes;
    processes.output = std::nullopt;
    EXPECT_TRUE(LocalAgentDetector::detectActiveTools(processes).empty());
    processes.output = "codex\n\xff\xfe\n";
    EXPECT_TRUE(LocalAgentDetector::detectActiveTools(processes).empty());
}

TEST(DetectActiveTools, SeesARealProcessNamedLikeAnAgent) {
    testing::TempDir dir;
    const auto codex = dir / "codex";
    std::filesystem::copy_file("/bin/sleep", codex);
    PosixProcessRunner processes;
    auto child = processes.startOwned({codex, {"30"}}, StandardInput::inherited);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(testing::eventually([&] {
        const auto active = LocalAgentDetector::detectActiveTools(processes);
        return std::find(active.begin(), active.end(), Tool::codex) != active.end();
    }));
    child->terminate();
    EXPECT_TRUE(testing::eventually([&] { return !child->isRunning(); }));
}

} // namespace
} // namespace ovramac
