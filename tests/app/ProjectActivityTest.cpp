#include "fixtures/CompanionFixture.h"
#include "fixtures/Printers.h"

#include <QSignalSpy>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;
using Tool = SupportedAgentTool;
using Tools = std::vector<Tool>;
using ByProject = std::map<std::string, Tools>;

// Which tools run in which approved project, from the process look each pass starts with.
class ProjectActivity : public CompanionFixture {
protected:
    void SetUp() override {
        web = project("1", "web", "claude");
        website = project("2", "website", "codex");
        docs = project("3", "docs", "gemini");
        writeProjects({web, website, docs});
    }
    ApprovedProject web, website, docs;
};

TEST_F(ProjectActivity, EachProjectShowsTheToolsWorkingInItsFolder) {
    processListing.listed = {
        {"claude", web.path + "/src"}, {"codex", website.path}, {"zsh", web.path}, {"gemini", home.path()}};
    auto& s = start();
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"1", {Tool::claude}}, {"2", {Tool::codex}}}));
    EXPECT_EQ(s.activeLocalTools(), (Tools{Tool::claude, Tool::codex, Tool::gemini}));
    const auto property = s.property("projectActiveTools").toMap();
    EXPECT_EQ(property, (QVariantMap{{"1", QStringList{"claude"}}, {"2", QStringList{"codex"}}}));
    // The running tools came from the same look: nobody asked for the names alone.
    EXPECT_EQ(processListing.nameLooks, 0);
    EXPECT_EQ(processListing.processLooks, 1);
}

TEST_F(ProjectActivity, FollowsEachPassAndTheProjectList) {
    processListing.listed = {{"claude", web.path}};
    writeConfig();
    auto& s = start();
    QSignalSpy changed(&s, &MacCompanionState::projectActiveToolsChanged);
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 2; }));
    EXPECT_EQ(changed.count(), 0); // the same picture pass after pass notifies nobody

    processListing.listed = {{"claude", web.path}, {"opencode", docs.path + "/site"}};
    ASSERT_TRUE(waitFor([&] { return s.projectActiveTools().contains("3"); }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"1", {Tool::claude}}, {"3", {Tool::opencode}}}));

    // A removed project drops out at once, without another look at the processes.
    s.setRemoteLauncherEnabled(false);
    const int looks = processListing.processLooks;
    s.removeProject(web);
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"3", {Tool::opencode}}}));
    EXPECT_EQ(processListing.processLooks, looks);
}

// The look taken at start serves the first pass, which follows at once: one look before the first
// request goes out, and one at the start of every pass after it.
TEST_F(ProjectActivity, OneLookServesTheStartAndTheFirstPass) {
    processListing.listed = {{"claude", web.path}};
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1; }, 20000));
    EXPECT_EQ(processListing.processLooks, 1);
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"1", {Tool::claude}}}));

    processListing.listed = {{"codex", website.path}};
    server.release();
    ASSERT_TRUE(waitFor([&] { return s.projectActiveTools() == ByProject{{"2", {Tool::codex}}}; }, 20000));
    EXPECT_EQ(processListing.processLooks, 2);
}

TEST_F(ProjectActivity, AFolderApprovedThroughALinkStillMatches) {
    // The system gives working directories with links resolved.
    std::filesystem::create_directory_symlink(web.path, home / "link");
    writeProjects({{"9", "linked", home / "link/", "claude"}});
    processListing.listed = {{"claude", web.path + "/src"}};
    EXPECT_EQ(start().projectActiveTools(), (ByProject{{"9", {Tool::claude}}}));
}

} // namespace
} // namespace ovramac
