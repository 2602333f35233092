#include "CompanionFixture.h"

#include "Printers.h"

#include <QSignalSpy>

namespace ovramac {
namespace {

using testing::CompanionFixture;

class ProjectActions : public CompanionFixture {
protected:
    void SetUp() override { settings.setBool("remoteLauncherEnabled", false); }
    std::string fileBytes() {
        return fileSystem.readFile(home / ".ovra/mac-projects.json").value_or("<none>");
    }
};

TEST_F(ProjectActions, AddingAFolderAppendsItWithTheFirstInstalledToolOrClaude) {
    const auto existing = project("A", "web", "codex");
    writeProjects({existing});
    auto& s = start();
    QSignalSpy changed(&s, &MacCompanionState::projectsChanged);
    const auto folder = home / "dev/My Project";
    std::filesystem::create_directories(folder);
    picker.next = folder;

    s.addProjectFolder();
    EXPECT_EQ(picker.labels, std::vector<std::string>{"Approve Project"});
    ASSERT_EQ(s.projects().size(), 2U);
    const auto& added = s.projects().back();
    EXPECT_EQ(added.name, "My Project");
    EXPECT_EQ(added.path, folder);
    EXPECT_EQ(added.defaultTool, "claude");
    EXPECT_EQ(added.id.size(), 36U);
    EXPECT_EQ(QString::fromStdString(added.id).toUpper().toStdString(), added.id);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());

    // The same folder again changes and writes nothing.
    std::filesystem::remove(home / ".ovra/mac-projects.json");
    s.addProjectFolder();
    EXPECT_EQ(s.projects().size(), 2U);
    EXPECT_FALSE(fileSystem.exists(home / ".ovra/mac-projects.json"));

    // Letter case makes it another folder; a cancelled picker adds nothing.
    picker.next = home / "dev/my project";
    s.addProjectFolder();
    EXPECT_EQ(s.projects().size(), 3U);
    picker.next.reset();
    s.addProjectFolder();
    EXPECT_EQ(s.projects().size(), 3U);
}

TEST_F(ProjectActions, ANewProjectTakesTheEarliestInstalledTool) {
    std::filesystem::create_directories(home / ".local/bin");
    for (const auto* tool : {"gemini", "codex"}) {
        std::ofstream(home / (std::string(".local/bin/") + tool)) << "#!/bin/sh\n";
        std::filesystem::permissions(home / (std::string(".local/bin/") + tool),
                                     std::filesystem::perms::owner_all);
    }
    auto& s = start();
    EXPECT_EQ(s.installedTools(), (std::vector{SupportedAgentTool::codex, SupportedAgentTool::gemini}));
    picker.next = home.path();
    s.addProjectFolder();
    ASSERT_EQ(s.projects().size(), 1U);
    EXPECT_EQ(s.projects()[0].defaultTool, "codex");
}

TEST_F(ProjectActions, DefaultToolChangesTheFirstMatchAndAlwaysWrites) {
    writeProjects(
        {{"same", "a", "/a", "claude"}, {"same", "b", "/b", "claude"}, {"other", "c", "/c", "claude"}});
    auto& s = start();
    s.setDefaultTool(SupportedAgentTool::grokBuild, {"same", "", "", ""});
    EXPECT_EQ(s.projects()[0].defaultTool, "grok-build");
    EXPECT_EQ(s.projects()[1].defaultTool, "claude");
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());

    std::filesystem::remove(home / ".ovra/mac-projects.json");
    s.setDefaultTool(SupportedAgentTool::grokBuild, {"same", "", "", ""});
    EXPECT_TRUE(fileSystem.exists(home / ".ovra/mac-projects.json"));

    std::filesystem::remove(home / ".ovra/mac-projects.json");
    s.setDefaultTool(SupportedAgentTool::codex, {"missing", "", "", ""});
    EXPECT_FALSE(fileSystem.exists(home / ".ovra/mac-projects.json"));
}

TEST_F(ProjectActions, RemoveTakesEveryMatchAndAlwaysWrites) {
    writeProjects(
        {{"same", "a", "/a", "claude"}, {"other", "c", "/c", "claude"}, {"same", "b", "/b", "claude"}});
    auto& s = start();
    s.removeProject({"same", "", "", ""});
    EXPECT_EQ(s.projects(), (std::vector<ApprovedProject>{{"other", "c", "/c", "claude"}}));
    std::filesystem::remove(home / ".ovra/mac-projects.json");
    s.removeProject({"missing", "", "", ""});
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());
    s.removeProject({"other", "", "", ""});
    EXPECT_EQ(fileBytes(), "[]");
}

TEST_F(ProjectActions, ManualLaunchUsesTheDefaultToolEvenUnknownAndWorksOffline) {
    auto web = project("1", "web", "cursor");
    auto& s = start();
    EXPECT_TRUE(s.launchProject(web));
    ASSERT_EQ(processes.detached.size(), 1U);
    EXPECT_EQ(processes.detached[0].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + web.path + "' && claude"));
    EXPECT_EQ(s.lastLaunched(), "Started Cursor in web");

    web.path += "-gone";
    EXPECT_FALSE(s.launchProject(web, std::string("codex")));
    EXPECT_EQ(s.lastLaunched(), "Started Cursor in web");
}

TEST_F(ProjectActions, AnUnreadableFileIsKeptAsideAtTheFirstSave) {
    std::filesystem::create_directories(home / ".ovra");
    const std::string typo = R"([{"id":"1","name":"web","path":"/w","defaultTool":"codex"},])";
    std::ofstream(home / ".ovra/mac-projects.json") << typo;
    auto& s = start();
    EXPECT_TRUE(s.projects().empty());
    picker.next = home.path();
    s.addProjectFolder();
    EXPECT_EQ(fileSystem.readFile(home / ".ovra/mac-projects.json.bak"), typo);
    // Only the first save: the next one leaves the rescued bytes alone.
    s.removeProject(s.projects()[0]);
    EXPECT_EQ(fileSystem.readFile(home / ".ovra/mac-projects.json.bak"), typo);
}

} // namespace
} // namespace ovramac
