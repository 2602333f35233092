#include "ovramac/cli/FileCommandTarget.h"

#include "ovramac/AutostartEntry.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/cli/CommandLine.h"
#include "ovramac/cli/CommandRunner.h"
#include "ovramac/platform/linux/ProcProcessListing.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FailingSettingsStore.h"
#include "fakes/FakeAgentWindows.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fakes/ScriptedCommandLookup.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
        FileCommandTarget target(CommandServices{fileSystem, processes, listing, terminal, settings,
                                                 [this] {
                                                     ++pathLooks;
                                                     return std::vector<std::string>{home / "nvm/bin"};
                                                 },
                                                 ToolFallbacks::none(), shell, agentWindows, autostart});
        return QCoro::waitFor(CommandRunner::run(*CommandLine::parse(arguments).command, target));
    }

    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    testing::RecordingProcessRunner processes;
    ProcProcessListing listing{processes};
    testing::RecordingTerminal terminal;
    testing::ScriptedCommandLookup shell;
    QtSettingsStore settings{QString::fromStdString(home / "settings.ini")};
    const std::string autostartPath = home / "config/autostart/ovramac.desktop";
    AutostartEntry autostart{fileSystem, autostartPath, "/opt/ovramac/bin/ovramac"};
    testing::FakeAgentWindows agentWindows;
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

// A project the app cannot act on is not listed, launched or removed, the status says so, and
// the file keeps it through the next save.
TEST_F(FileCommandTargetTest, AProjectWithANulIsToldNotUsedAndKeptInTheFile) {
    const ApprovedProject cut{"3", "t3", std::string("/src/t3\0/evil", 13), "claude"};
    ASSERT_TRUE(ProjectsFile::save(home / ".ovra/mac-projects.json",
                                   {{"1", "web", home / "web", "claude"}, cut}, fileSystem, false));
    const auto status = run({"status"});
    EXPECT_NE(status.out.find("Notice: Not used: the project at /src/t3\\x00/evil has a folder or name that "
                              "isn\u2019t valid text\n"),
              std::string::npos)
        << status.out;
    // Only "web" is listed (the temporary home's own name may hold any letters).
    const auto listed = run({"projects", "list"}).out;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;
    EXPECT_EQ(listed.find("/src/t3"), std::string::npos) << listed;
    EXPECT_EQ(run({"launch", "t3"}).exitCode, 1);
    EXPECT_EQ(run({"projects", "remove", "t3"}).exitCode, 1);
    EXPECT_TRUE(terminal.windows.empty());

    ASSERT_EQ(run({"projects", "remove", "web"}).exitCode, 0);
    EXPECT_EQ(ProjectsFile::load(home / ".ovra/mac-projects.json", fileSystem).refused, std::vector{cut});
}

// Without an instance, a change that cannot be saved is said in the same sentence, and nothing
// changes.
TEST_F(FileCommandTargetTest, ChangesThatCannotBeSavedSaySoAndChangeNothing) {
    fileSystem.failWrite = [](const std::string&) { return true; };
    const auto bytes = fileSystem.readFile(home / ".ovra/mac-projects.json");
    const auto removed = run({"projects", "remove", "web"});
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_EQ(removed.err, "ovramac: Couldn\u2019t save your projects: refused by the test\n"
                           "ovramac: web is still approved\n");
    EXPECT_EQ(fileSystem.readFile(home / ".ovra/mac-projects.json"), bytes);

    testing::FailingSettingsStore failing(settings);
    failing.failWith = "No space left on device";
    FileCommandTarget target(CommandServices{fileSystem, processes, listing, terminal, failing, {}});
    const auto set = QCoro::waitFor(
        CommandRunner::run(*CommandLine::parse({"set", "voice-launcher", "off"}).command, target));
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_EQ(set.err, "ovramac: Couldn\u2019t save your settings: No space left on device\n");
    EXPECT_EQ(settings.boolValue("remoteLauncherEnabled"), std::nullopt);
    const auto report = target.status();
    EXPECT_EQ(report.notices,
              std::vector<std::string>{"Couldn\u2019t save your settings: No space left on device"});
    EXPECT_NE(
        std::find(report.settings.begin(), report.settings.end(), SettingValue{Setting::voiceLauncher, "on"}),
        report.settings.end());
}

// The tool is looked for as the app looks for it: the login shell's folders, and the shell itself
// only when they lack it. A tool found nowhere opens no window and fails the command.
TEST_F(FileCommandTargetTest, ALaunchOfAToolFoundNowhereOpensNothingAndSaysSo) {
    shell.known = std::vector<std::string>{};
    const auto missing = run({"launch", "web"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "ovramac: Claude Code isn\u2019t installed on this computer.\n");
    EXPECT_EQ(shell.asked, (std::vector<std::vector<std::string>>{{"claude"}}));
    EXPECT_TRUE(terminal.windows.empty());

    // Found in a folder of the shell's PATH: the shell is not asked.
    const auto inFolder = run({"launch", "web", "--tool", "gemini"});
    EXPECT_EQ(inFolder.exitCode, 0) << inFolder.err;
    EXPECT_EQ(inFolder.out, "Started Gemini CLI in web\n");
    EXPECT_EQ(shell.asked.size(), 1U);

    // Known to the shell alone (an alias, a function, a tool installed since).
    shell.known = std::vector<std::string>{"claude"};
    const auto known = run({"launch", "web"});
    EXPECT_EQ(known.exitCode, 0) << known.err;
    EXPECT_EQ(known.out, "Started Claude Code in web\n");
    EXPECT_EQ(terminal.windows.size(), 2U);
}

// What the terminal says of a failed start is what the command line says.
TEST_F(FileCommandTargetTest, ATerminalThatDidNotStartIsSaidInItsOwnWords) {
    terminal.result = TerminalOpenResult::terminalFailed("Resource temporarily unavailable");
    const auto failed = run({"launch", "web"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(
        failed.err,
        "ovramac: Couldn\u2019t start a terminal on this computer: Resource temporarily unavailable.\n");
}

// Without an instance, starting at login is the autostart entry, written and removed at once.
TEST_F(FileCommandTargetTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    const auto on = run({"set", "start-at-login", "on"});
    EXPECT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(on.out, "start-at-login is on\n");
    EXPECT_EQ(fileSystem.readFile(autostartPath), AutostartEntry::contents("/opt/ovramac/bin/ovramac"));
    EXPECT_NE(run({"status"}).out.find("\nStart at login: on\n"), std::string::npos);

    const auto off = run({"set", "start-at-login", "off"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_FALSE(std::filesystem::exists(autostartPath));
    EXPECT_NE(run({"status"}).out.find("\nStart at login: off\n"), std::string::npos);
}

TEST_F(FileCommandTargetTest, StartAtLoginOverAFifoIsRefusedWithTheReason) {
    std::filesystem::create_directories(home / "config/autostart");
    ASSERT_EQ(::mkfifo(autostartPath.c_str(), 0600), 0);
    const auto on = run({"set", "start-at-login", "on"});
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_EQ(on.out, "");
    EXPECT_EQ(on.err,
              "ovramac: Couldn\u2019t save your settings: " + autostartPath + " is not a regular file\n");
    EXPECT_TRUE(std::filesystem::is_fifo(autostartPath));
}

} // namespace
} // namespace ovramac
