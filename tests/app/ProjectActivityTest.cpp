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

// Which tools run in which approved project, from the app's own looks at the processes.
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
    auto& s = startLooked();
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"1", {Tool::claude}}, {"2", {Tool::codex}}}));
    EXPECT_EQ(s.activeLocalTools(), (Tools{Tool::claude, Tool::codex, Tool::gemini}));
    // The running tools came from the same look: nobody asked for the names alone.
    EXPECT_EQ(processListing.nameLooks, 0);
}

TEST_F(ProjectActivity, FollowsEachLookAndTheProjectList) {
    processListing.listed = {{"claude", web.path}};
    writeConfig();
    auto& s = startLooked();
    QSignalSpy changed(&s, &Companion::projectActiveToolsChanged);
    const int looks = processListing.processLooks;
    ASSERT_TRUE(waitFor([&] { return processListing.processLooks >= looks + 2; }));
    EXPECT_EQ(changed.count(), 0); // the same picture look after look notifies nobody

    processListing.listed = {{"claude", web.path}, {"opencode", docs.path + "/site"}};
    ASSERT_TRUE(waitFor([&] { return s.projectActiveTools().contains("3"); }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"1", {Tool::claude}}, {"3", {Tool::opencode}}}));

    // A removed project drops out at once, without another look at the processes.
    s.setRemoteLauncherEnabled(false);
    const int looksBefore = processListing.processLooks;
    s.removeProject(web);
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"3", {Tool::opencode}}}));
    EXPECT_EQ(processListing.processLooks, looksBefore);
}

// The passes of the server loop take no look of their own: they read the latest one. With the
// looks far apart, pass after pass leaves the one look taken at start.
TEST_F(ProjectActivity, ThePassesReadTheLatestLook) {
    timing.closeLooks = timing.idleLooks = std::chrono::hours(1);
    processListing.listed = {{"claude", web.path}};
    writeConfig();
    auto& s = startLooked();
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 3; }, 20000));
    EXPECT_EQ(processListing.processLooks, 1);
    EXPECT_EQ(s.projectActiveTools(), (ByProject{{"1", {Tool::claude}}}));
}

TEST_F(ProjectActivity, AFolderApprovedThroughALinkStillMatches) {
    // The system gives working directories with links resolved.
    std::filesystem::create_directory_symlink(web.path, home / "link");
    writeProjects({{"9", "linked", home / "link/", "claude"}});
    processListing.listed = {{"claude", web.path + "/src"}};
    EXPECT_EQ(startLooked().projectActiveTools(), (ByProject{{"9", {Tool::claude}}}));
}

} // namespace
} // namespace ovramac
