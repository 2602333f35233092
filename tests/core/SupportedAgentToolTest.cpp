/*
 * Checks the fixed catalog of six agent tools and the two ways text is turned into one of them.
 * fromRawValue accepts exact ids, while fromSpoken searches a lower-case sentence for aliases, and
 * the parameterised rows probe where the two differ. The last test ties equality and hashing to
 * the id, which lets tools be keys in unordered containers.
 */
#include "ovramac/SupportedAgentTool.h"

#include "fixtures/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>
#include <vector>

namespace ovramac {

namespace {

using ::testing::ElementsAre;
using Tool = SupportedAgentTool;

struct CatalogRow {
    Tool tool;
    std::string_view id;
    std::string_view displayName;
    std::vector<std::string_view> candidateBinaries;
    // Empty for antigravity, which has no form for taking up an earlier session.
    std::vector<std::string_view> resumeArguments;
};

TEST(SupportedAgentToolCatalog, HoldsTheSixToolsInCatalogOrder) {
    const std::vector<CatalogRow> expected{
        {Tool::claude, "claude", "Claude Code", {"claude"}, {"--continue"}},
        {Tool::antigravity, "antigravity", "Antigravity", {"agy", "antigravity"}, {}},
        {Tool::codex, "codex", "Codex", {"codex"}, {"resume", "--last"}},
        {Tool::grokBuild, "grok-build", "Grok Build", {"agent", "cursor-agent", "cursor"}, {"--continue"}},
        {Tool::gemini, "gemini", "Gemini CLI", {"gemini"}, {"--resume", "latest"}},
        {Tool::opencode, "opencode", "OpenCode", {"opencode"}, {"--continue"}},
    };
    const auto all = Tool::allCases();
    // Has to stop the test on a mismatch, because the loop indexes all by the size of expected.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& row = expected[i];
        EXPECT_EQ(all[i], row.tool) << i;
        EXPECT_EQ(row.tool.id(), row.id);
        EXPECT_EQ(row.tool.rawValue(), row.id);
        EXPECT_EQ(row.tool.displayName(), row.displayName);
        // begin and end come from two separate calls, which is valid only while candidateBinaries
        // hands out the same underlying sequence each time and not a fresh container. The same
        // goes for resumeArguments.
        EXPECT_EQ(std::vector<std::string_view>(row.tool.candidateBinaries().begin(),
                                                row.tool.candidateBinaries().end()),
                  row.candidateBinaries)
            << row.id;
        EXPECT_EQ(std::vector<std::string_view>(row.tool.resumeArguments().begin(),
                                                row.tool.resumeArguments().end()),
                  row.resumeArguments)
            << row.id;
        EXPECT_EQ(Tool::fromRawValue(row.id), row.tool);
    }
}

struct RawValueCase {
    std::string_view text;
    std::optional<Tool> expected;
};

class SupportedAgentToolFromRawValue : public ::testing::TestWithParam<RawValueCase> {};

TEST_P(SupportedAgentToolFromRawValue, IsExactAndCaseSensitive) {
    EXPECT_EQ(Tool::fromRawValue(GetParam().text), GetParam().expected) << GetParam().text;
}

// The id is not the C++ name: "grok-build" is accepted and "grokBuild" is not. Nor is a command
// enough: "cursor" is one of Grok Build's binaries. Nothing is trimmed or lower-cased first.
INSTANTIATE_TEST_SUITE_P(
    Texts, SupportedAgentToolFromRawValue,
    ::testing::Values(RawValueCase{"grok-build", Tool::grokBuild}, RawValueCase{"opencode", Tool::opencode},
                      RawValueCase{"grokBuild", std::nullopt}, RawValueCase{"Grok-Build", std::nullopt},
                      RawValueCase{" claude", std::nullopt}, RawValueCase{"claude ", std::nullopt},
                      RawValueCase{"Claude", std::nullopt}, RawValueCase{"cursor", std::nullopt},
                      RawValueCase{"", std::nullopt}));

class SupportedAgentToolFromSpoken : public ::testing::TestWithParam<RawValueCase> {};

TEST_P(SupportedAgentToolFromSpoken, FindsTheToolByAliasOrder) {
    EXPECT_EQ(Tool::fromSpoken(GetParam().text), GetParam().expected) << GetParam().text;
}

// Aliases are tried in a fixed order, so "start codex and claude in web" gives claude although
// codex comes first in the text. They match whole words: "claudette", "grokbuild" and
// "cursor-agent" find nothing. Input must already be in lower case, as "Claude" shows.
INSTANTIATE_TEST_SUITE_P(
    Texts, SupportedAgentToolFromSpoken,
    ::testing::Values(
        RawValueCase{"claude", Tool::claude}, RawValueCase{"Claude", std::nullopt},
        RawValueCase{"start claude code in web", Tool::claude},
        RawValueCase{"start codex and claude in web", Tool::claude},
        RawValueCase{"open code in api", Tool::opencode}, RawValueCase{"opencode", Tool::opencode},
        RawValueCase{"launch cursor in api", Tool::grokBuild},
        RawValueCase{"launch cursor-agent", std::nullopt}, RawValueCase{"ask grok build", Tool::grokBuild},
        RawValueCase{"ask grok", Tool::grokBuild}, RawValueCase{"grokbuild", std::nullopt},
        RawValueCase{"anti gravity", Tool::antigravity}, RawValueCase{"agy", Tool::antigravity},
        RawValueCase{"use gemini now", Tool::gemini}, RawValueCase{"claudette and codexes", std::nullopt},
        RawValueCase{"", std::nullopt}, RawValueCase{"gemini and opencode", Tool::gemini}));

TEST(SupportedAgentToolIdentity, EqualToolsHashEquallyAsTheirIds) {
    EXPECT_EQ(Tool::codex, Tool(Tool::Case::codex));
    EXPECT_NE(Tool::codex, Tool::claude);
    // The hash must equal the id's own, not merely agree for equal tools.
    for (const auto tool : Tool::allCases())
        EXPECT_EQ(std::hash<Tool>{}(tool), std::hash<std::string_view>{}(tool.id()));
    const std::unordered_set<Tool> set{Tool::gemini, Tool::gemini, Tool::codex};
    EXPECT_EQ(set.size(), 2U);
}

} // namespace
} // namespace ovramac
