/*
 * Tests how running agents are recognised from process names and tied to project folders. A
 * listing goes through parseActiveTools as text, or through activityOf as name and folder pairs;
 * both give tools in catalog order, each once. detectActiveTools is checked with a
 * PsProcessListing on top of a recording runner, so no real process is started. isInside is the
 * folder comparison, tested on its own because similar folder names are easy to mix up.
 */
#include "ovramac/LocalAgentDetector.h"

#include "fixtures/Printers.h"

#include "ovramac/platform/posix/PsProcessListing.h"

#include "fakes/RecordingProcessRunner.h"

#include <cctype>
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

// A line is trimmed, cut to the part after its last slash and compared as a whole without regard
// to case. So "/Applications/Cursor.app/Contents/MacOS/Cursor" counts as "Cursor" and gives
// grokBuild, while "claude-bridge" gives nothing.
TEST_P(ParseActiveTools, MatchesWholeLastComponentsCaseFree) {
    EXPECT_EQ(LocalAgentDetector::parseActiveTools(GetParam().listing), GetParam().expected)
        << GetParam().listing;
}

// Edge cases worth keeping: several names of one tool yield it once, a trailing slash is ignored,
// Windows line ends and Unicode spaces are trimmed, and the last line needs no line break. "Grok
// Build" as a process name matches nothing, although it is the tool's display name.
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
    PsProcessListing listing(processes);
    processes.output = "launchd\n/usr/local/bin/codex\n";
    EXPECT_EQ(LocalAgentDetector::detectActiveTools(listing), Tools{Tool::codex});
    // Stops the test here if nothing was started, because the next line reads the first element.
    ASSERT_EQ(processes.started.size(), 1U);
    // The equals sign after comm gives the column an empty heading, so ps prints no header line
    // that could be taken for a process name.
    EXPECT_EQ(processes.started[0], (ProgramLine{"/bin/ps", {"-eo", "comm="}}));
}

// Output that is not valid UTF-8 is dropped as a whole: the codex line before the bad bytes is
// well formed and is still not reported.
TEST(DetectActiveTools, GivesNothingWhenPsFailsOrSpeaksNoUtf8) {
    testing::RecordingProcessRunner processes;
    PsProcessListing listing(processes);
    processes.output = std::nullopt;
    EXPECT_TRUE(LocalAgentDetector::detectActiveTools(listing).empty());
    processes.output = "codex\n\xff\xfe\n";
    EXPECT_TRUE(LocalAgentDetector::detectActiveTools(listing).empty());
}

// Where a process works, by whole path components.
struct InsideCase {
    std::string_view path;
    std::string_view folder;
    bool inside;
};

class IsInside : public ::testing::TestWithParam<InsideCase> {};

// A plain prefix test would put "/a/website" inside "/a/web"; the match has to end at a slash or
// at the end of the path.
TEST_P(IsInside, ComparesWholeComponents) {
    EXPECT_EQ(AgentActivity::isInside(GetParam().path, GetParam().folder), GetParam().inside)
        << GetParam().path << " in " << GetParam().folder;
}

// Trailing slashes on either side make no difference, and the root contains any absolute path.
// Empty and relative paths are inside nothing, not even "a/web" in itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, IsInside,
    ::testing::Values(InsideCase{"/a/web", "/a/web", true}, InsideCase{"/a/web/src/lib", "/a/web", true},
                      InsideCase{"/a/web/", "/a/web", true}, InsideCase{"/a/web", "/a/web/", true},
                      InsideCase{"/a/website", "/a/web", false},
                      InsideCase{"/a/web-old/src", "/a/web", false}, InsideCase{"/a", "/a/web", false},
                      InsideCase{"/b/web", "/a/web", false}, InsideCase{"/anything", "/", true},
                      InsideCase{"/", "/", true}, InsideCase{"", "/a/web", false},
                      InsideCase{"a/web", "a/web", false}, InsideCase{"/a/web", "", false}));

struct ActivityCase {
    std::string_view title;
    std::vector<ListedProcess> listed;
    Tools active;
    Tools inWeb;     // in /p/web
    Tools inWebsite; // in /p/website
};

class ActivityOf : public ::testing::TestWithParam<ActivityCase> {};

// The two folders share the prefix "/p/web", so an agent credited to the wrong one shows up in
// inWeb or inWebsite.
TEST_P(ActivityOf, NamesToolsAndWhereTheyRun) {
    const auto& c = GetParam();
    const auto activity = LocalAgentDetector::activityOf(c.listed);
    EXPECT_EQ(activity.activeTools(), c.active) << c.title;
    EXPECT_EQ(activity.toolsIn("/p/web"), c.inWeb) << c.title;
    EXPECT_EQ(activity.toolsIn("/p/website"), c.inWebsite) << c.title;
}

// A process whose folder is empty, like codex with "", still counts as active but belongs to no
// project. One name with invalid bytes empties all three results, even though claude beside it is
// valid.
INSTANTIATE_TEST_SUITE_P(
    Listings, ActivityOf,
    ::testing::Values(
        ActivityCase{"nothing", {}, {}, {}, {}},
        ActivityCase{"an agent in a subfolder of one project, none in its namesake",
                     {{"claude", "/p/web/src"}, {"zsh", "/p/website"}},
                     {Tool::claude},
                     {Tool::claude},
                     {}},
        ActivityCase{"names matched as ps lines are",
                     {{"  Codex\r", "/p/website"}, {"/usr/bin/agent", "/p/web"}, {"claude-bridge", "/p/web"}},
                     {Tool::codex, Tool::grokBuild},
                     {Tool::grokBuild},
                     {Tool::codex}},
        ActivityCase{"catalog order, each tool once",
                     {{"opencode", "/p/web"}, {"claude", "/p/web"}, {"claude", "/p/web/docs"}},
                     {Tool::claude, Tool::opencode},
                     {Tool::claude, Tool::opencode},
                     {}},
        ActivityCase{"running but working elsewhere or nowhere known",
                     {{"gemini", "/home/me"}, {"codex", ""}},
                     {Tool::codex, Tool::gemini},
                     {},
                     {}},
        ActivityCase{"a name that is not UTF-8 spoils the list, as in the text listing",
                     {{"claude", "/p/web"}, {"\xff\xfe", "/p/web"}},
                     {},
                     {},
                     {}}),
    [](const auto& info) {
        // Test name suffixes may hold just letters, digits and underscores, so the title's other
        // characters are dropped: "catalog order, each tool once" becomes
        // "catalogordereachtoolonce". Titles must stay distinct after that. The cast is needed
        // because isalnum is undefined for negative char values.
        std::string name;
        for (const char c : info.param.title)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

} // namespace
} // namespace ovramac
