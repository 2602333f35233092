/*
 * Covers how a LaunchRequest is built, compared and resolved to a tool. A request keeps the tool
 * text as it was given, while launchedTool and toolDisplayName turn that text into a known tool,
 * with Claude Code as the fallback. The tests also hold that a request owns its project and that
 * forProject prefers a given tool over the project's default.
 */
#include "ovramac/core.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

const ApprovedProject web{"1", "web", "/Users/me/web", "claude"};

struct DisplayNameCase {
    std::string_view tool;
    std::string_view expected;
};

class LaunchRequestToolDisplayName : public ::testing::TestWithParam<DisplayNameCase> {};

// The text goes through an exact id lookup: "grok-build" gives Grok Build, while "GROK BUILD"
// matches no id and gives Claude Code.
TEST_P(LaunchRequestToolDisplayName, NamesTheToolThatStarts) {
    const LaunchRequest request{std::string(GetParam().tool), web, std::nullopt};
    EXPECT_EQ(request.toolDisplayName(), GetParam().expected) << GetParam().tool;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, LaunchRequestToolDisplayName,
    ::testing::Values(DisplayNameCase{"claude", "Claude Code"}, DisplayNameCase{"antigravity", "Antigravity"},
                      DisplayNameCase{"codex", "Codex"}, DisplayNameCase{"grok-build", "Grok Build"},
                      DisplayNameCase{"gemini", "Gemini CLI"}, DisplayNameCase{"opencode", "OpenCode"},
                      // Not ids, never looked up case-free: Claude Code is what starts for them.
                      DisplayNameCase{"Claude", "Claude Code"}, DisplayNameCase{"cursor", "Claude Code"},
                      DisplayNameCase{"GROK BUILD", "Claude Code"}, DisplayNameCase{"my tool", "Claude Code"},
                      DisplayNameCase{"claude; touch x", "Claude Code"},
                      DisplayNameCase{"\u01c6x", "Claude Code"}, DisplayNameCase{"", "Claude Code"}));

// The copies below differ from base in one field each, so a comparison that skipped that field
// would fail at its own check.
TEST(LaunchRequestEquality, ComparesEveryFieldAndTellsAbsentFromEmptyPrompts) {
    const LaunchRequest base{"codex", web, "fix the tests"};
    EXPECT_EQ(base, (LaunchRequest{"codex", web, "fix the tests"}));

    // Changes a field nested in the project, so projects have to be compared by their contents and
    // not just by id or path.
    auto otherDefault = base;
    otherDefault.project.defaultTool = "gemini";
    EXPECT_NE(base, otherDefault);

    auto otherTool = base;
    otherTool.tool = "claude";
    EXPECT_NE(base, otherTool);

    auto otherPrompt = base;
    otherPrompt.initialPrompt = "Fix the tests";
    EXPECT_NE(base, otherPrompt);

    // A missing instruction and an empty one are different requests, so the optional must not be
    // collapsed into a string before comparing.
    const LaunchRequest noPrompt{"codex", web, std::nullopt};
    const LaunchRequest emptyPrompt{"codex", web, std::string()};
    EXPECT_NE(noPrompt, emptyPrompt);
    EXPECT_EQ(noPrompt, (LaunchRequest{"codex", web, std::nullopt}));
}

TEST(LaunchRequestProject, IsACopyThatLaterEditsDoNotReach) {
    std::vector<ApprovedProject> list{web};
    const LaunchRequest request{"claude", list.front(), std::nullopt};
    list.front().path = "/elsewhere";
    // After this a reference or pointer into the list would dangle; the request still has its path
    // because it holds its own project.
    list.clear();
    EXPECT_EQ(request.project.path, "/Users/me/web");
}

// expectedTool is the text the request must carry and launched is the tool it resolves to. They
// differ for unknown text: a default of "cursor" stays "cursor" in the request but starts claude.
struct BuiltCase {
    std::string_view name;
    std::string defaultTool;
    std::optional<std::string> tool;
    std::string expectedTool;
    SupportedAgentTool launched;
};

class LaunchRequestForProject : public ::testing::TestWithParam<BuiltCase> {};

// A launch that names no tool takes the project's; whatever text it ends up with, what starts
// is the tool that text names, or Claude Code, as for a spoken launch.
TEST_P(LaunchRequestForProject, TakesTheToolGivenElseTheDefaultAndStartsAKnownTool) {
    const auto& c = GetParam();
    const ApprovedProject project{"1", "web", "/Users/me/web", c.defaultTool};
    const auto request = LaunchRequest::forProject(project, c.tool, "fix it");
    EXPECT_EQ(request, (LaunchRequest{c.expectedTool, project, "fix it"}));
    EXPECT_EQ(request.launchedTool(), c.launched);
    // The project resolves its own default, whatever tool the request was given: in the case
    // "Given" the project still answers codex while the request starts gemini.
    EXPECT_EQ(project.launchedTool(), SupportedAgentTool::launchedFor(c.defaultTool));
}

// An empty default is kept as empty text and resolves to claude, like other text that is no id.
INSTANTIATE_TEST_SUITE_P(
    Tools, LaunchRequestForProject,
    ::testing::Values(BuiltCase{"Default", "codex", std::nullopt, "codex", SupportedAgentTool::codex},
                      BuiltCase{"Given", "codex", "gemini", "gemini", SupportedAgentTool::gemini},
                      BuiltCase{"UnknownDefault", "cursor", std::nullopt, "cursor",
                                SupportedAgentTool::claude},
                      BuiltCase{"NotAnIdByCase", "claude", "Codex", "Codex", SupportedAgentTool::claude},
                      BuiltCase{"EmptyDefault", "", std::nullopt, "", SupportedAgentTool::claude}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
