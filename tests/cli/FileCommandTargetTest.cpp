#include "ovramac/cli/FileCommandTarget.h"

#include "ovramac/ProjectsFile.h"
#include "ovramac/cli/CommandLine.h"
#include "ovramac/cli/CommandRunner.h"
#include "ovramac/platform/linux/ProcProcessListing.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

// The command line without an instance, on the real files in a temp home, with every child it
// would start recorded instead, and the login shell's PATH counted each time it is asked for.
class FileCommandTargetTest : public ::testing::Test {
protected:
    FileCommandTargetTest() {
        std::filesystem::create_directories(home / "web");
        std::filesystem::create_directories(home / "nvm/bin");
        ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "claude"}},
                           fileSystem, false);
        std::ofstream(home / "nvm/bin/gemini") << "#!/bin/sh\n";
        std::filesystem::permissions(home / "nvm/bin/gemini", std::filesystem::perms::owner_all);
    }

    CommandOutcome run(const std::vector<std::string>& arguments) {
        FileCommandTarget target(CommandServices{fileSystem, processes, listing, terminal, settings, [this] {
                                                     ++pathLooks;
                                                     return std::vector<std::string>{home / "nvm/bin"};
                                                 }});
        return CommandRunner::run(*CommandLine::parse(arguments).command, target);
    }

    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    testing::RecordingProcessRunner processes;
    ProcProcessListing listing{processes};
    testing::RecordingTerminal terminal;
    QtSettingsStore settings{QString::fromStdString(home / "settings.ini")};
    int pathLooks = 0;
};

TEST_F(FileCommandTargetTest, StatusStartsNoChildAndListsTheToolsOnTheLoginShellsPath) {
    const auto ran = run({"status"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_TRUE(processes.started.empty()) << processes.started.size() << " started";
    EXPECT_NE(ran.out.find("Ready tools: Gemini CLI\n"), std::string::npos) << ran.out;
    EXPECT_EQ(pathLooks, 1);
    // Only a running instance knows how the server answers.
    EXPECT_EQ(ran.out.find("Detail:"), std::string::npos) << ran.out;
}

TEST_F(FileCommandTargetTest, ProjectsAndSettingsNeedNoChildAndNoLoginShell) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"projects", "list"},
                                               {"projects", "default", "web", "codex"},
                                               {"set", "keep-awake", "off"},
                                               {"set", "terminal", "tmux"},
                                               {"projects", "remove", "web"}})
        EXPECT_EQ(run(arguments).exitCode, 0) << arguments[1];
    EXPECT_TRUE(processes.started.empty());
    EXPECT_EQ(pathLooks, 0);
    EXPECT_EQ(settings.boolValue("keepAwake"), false);
    EXPECT_EQ(settings.stringValue("terminal"), "tmux");
    EXPECT_EQ(ProjectsFile::load(home / ".ovra/mac-projects.json", fileSystem).projects.size(), 0U);
}

// A new folder takes the first installed tool, as the app would choose it: the login shell's
// PATH counts, and is asked for only when no tool was given.
TEST_F(FileCommandTargetTest, ANewProjectTakesTheFirstToolTheAppWouldFind) {
    std::filesystem::create_directories(home / "api");
    std::filesystem::create_directories(home / "docs");
    ASSERT_EQ(run({"projects", "add", home / "api", "--tool", "codex"}).exitCode, 0);
    EXPECT_EQ(pathLooks, 0);
    ASSERT_EQ(run({"projects", "add", home / "docs"}).exitCode, 0);
    EXPECT_EQ(pathLooks, 1);
    const auto projects = ProjectsFile::load(home / ".ovra/mac-projects.json", fileSystem).projects;
    ASSERT_EQ(projects.size(), 3U);
    EXPECT_EQ(projects[1].defaultTool, "codex");
    EXPECT_EQ(projects[2].defaultTool, "gemini");
}

TEST_F(FileCommandTargetTest, ALaunchOpensWhereTheStoredChoiceSays) {
    ASSERT_EQ(run({"launch", "web"}).exitCode, 0);
    ASSERT_EQ(run({"set", "terminal", "tmux"}).exitCode, 0);
    ASSERT_EQ(run({"launch", "web"}).exitCode, 0);
    ASSERT_EQ(terminal.windows.size(), 2U);
    EXPECT_EQ(terminal.windows[0].mode, TerminalMode::automatic);
    EXPECT_EQ(terminal.windows[1].mode, TerminalMode::tmux);
}

} // namespace
} // namespace ovramac
