/*
 * Checks how a project is looked up by id or name, how a new entry is built from a folder, and
 * which text an entry may hold. The lookup cases run as a table through one parameterised test,
 * while the other two tests call the static functions directly. They share nothing but the
 * constant list below, whose clashing ids and names are what the expected results depend on.
 */
#include "ovramac/ProjectList.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

// Two entries share the name "api", which makes that name ambiguous, and the id of the last entry
// equals the name of the first. Changing either clash takes away the case it serves.
const std::vector<ApprovedProject> projects{{"A1", "web", "/src/web", "claude"},
                                            {"B2", "api", "/src/api", "codex"},
                                            {"C3", "api", "/old/api", "codex"},
                                            {"web", "site", "/src/site", "gemini"}};

struct FindCase {
    std::string nameOrId;
    // No value means that the lookup must give no project.
    std::optional<std::string> foundId;
    std::string error;
};

class ProjectListFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(ProjectListFind, ByIdFirstThenByAUniqueName) {
    const auto& c = GetParam();
    const auto found = ProjectList::find(projects, c.nameOrId);
    EXPECT_EQ(found.project ? std::optional(found.project->id) : std::nullopt, c.foundId) << c.nameOrId;
    // This is a substring match, so rows may quote only part of the message. An empty text is
    // found at position 0 of any message, so rows with "" put no condition on the error.
    EXPECT_NE(found.error.find(c.error), std::string::npos) << found.error;
}

INSTANTIATE_TEST_SUITE_P(Names, ProjectListFind,
                         ::testing::Values(FindCase{"B2", "B2", ""},
                                           // An id wins over a name it equals.
                                           FindCase{"web", "web", ""}, FindCase{"site", "web", ""},
                                           FindCase{"api", std::nullopt, "several projects are named 'api'"},
                                           FindCase{"Web", std::nullopt,
                                                    "no approved project is named 'Web'"},
                                           FindCase{"", std::nullopt, "no approved project"}));

TEST(ProjectListNewProject, IsNamedAfterItsFolderWithTheUsualDefaultTool) {
    const std::vector<SupportedAgentTool> none;
    // Gemini stands first here and is the expected default when no tool is asked for. With nothing
    // installed the default is claude.
    const std::vector<SupportedAgentTool> installed{SupportedAgentTool::gemini, SupportedAgentTool::codex};
    EXPECT_EQ(ProjectList::newProject(projects, "/src/R&D", std::nullopt, none, "N"),
              (ApprovedProject{"N", "R&D", "/src/R&D", "claude"}));
    EXPECT_EQ(ProjectList::newProject(projects, "/src/docs", std::nullopt, installed, "N")->defaultTool,
              "gemini");
    // A tool that is asked for wins even though it is not among the installed ones.
    EXPECT_EQ(ProjectList::newProject(projects, "/src/docs", SupportedAgentTool::opencode, installed, "N")
                  ->defaultTool,
              "opencode");
    // The root has no last component to take a name from, so the whole path serves as the name.
    EXPECT_EQ(ProjectList::newProject(projects, "/", std::nullopt, none, "N")->name, "/");
    // B2 already has this path, so no second entry is made for it.
    EXPECT_EQ(ProjectList::newProject(projects, "/src/api", std::nullopt, none, "N"), std::nullopt);
    EXPECT_EQ(ProjectList::newProject(projects, "", std::nullopt, none, "N"), std::nullopt);
}

// A path or name with a NUL would be read by the system only up to it; one that is not UTF-8
// cannot be shown or stored as text.
TEST(ProjectListUsableText, IsUtf8WithoutANul) {
    EXPECT_TRUE(ProjectList::isUsableText("/src/caf\u00e9"));
    EXPECT_TRUE(ProjectList::isUsableText(""));
    // The explicit length of 10 counts the NUL and the two characters after it. Without it the
    // string would end at "/src/t3" and pass.
    EXPECT_FALSE(ProjectList::isUsableText(std::string("/src/t3\0/x", 10)));
    EXPECT_FALSE(ProjectList::isUsableText("/src/caf\xe9"));
    EXPECT_FALSE(ProjectList::isUsable({"1", std::string("w\0", 2), "/src/w", "claude"}));
    // A NUL in the tool does not make an entry unusable, unlike one in the name.
    EXPECT_TRUE(ProjectList::isUsable({"1", "w", "/src/w", std::string("c\0", 2)}));
    // The bad byte is spelled out as the four characters \xE9, which keeps the message itself
    // valid UTF-8.
    EXPECT_EQ(ProjectList::unusablePathRefusal("/src/caf\xe9"),
              "The path of that folder isn\u2019t valid text, so it wasn\u2019t approved: /src/caf\\xE9");
}

} // namespace
} // namespace ovramac
