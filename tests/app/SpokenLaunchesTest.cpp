/*
 * Checks how a followed agent is given a way to signal back to the app: a token in the window's
 * private environment, and settings made for its tool, passed as arguments, variables or a file in
 * a folder of the launch's own. The fixture wires the real launcher to recording fakes, so a
 * launch ends in a TerminalWindow to inspect and not in a real terminal. The hub's speaks() tells
 * whether a launch may still signal. Reports through listed() then decide which launches are
 * forgotten.
 */
#include "ovramac/app/SpokenLaunches.h"

#include "ovramac/AgentSignalFolder.h"
#include "ovramac/AgentSignalSettings.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AgentSignals.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/Launcher.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/platform/posix/SystemRandom.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FakeAgentWindows.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fakes/ScriptedCommandLookup.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <QCoroTask>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace ovramac {
namespace {

namespace fs = std::filesystem;

// Given to SpokenLaunches and again to forTool() when the expected settings are built, so both
// sides must use this one value.
constexpr auto ownProgram = "/opt/ovramac/bin/ovramac";

// The launcher as the app wires it, with following switched on or off, in a home the test holds
// private (the system's temp folder is not, for the agent that checks).
class SpokenLaunchesTest : public ::testing::Test {
protected:
    SpokenLaunchesTest() {
        fs::create_directories(home / "web");
        fs::create_directories(home / ".ovra");
        fs::permissions(home / ".ovra", fs::perms::owner_all);
        // Answers whether others could change a path: no below the home, yes anywhere else. The
        // added slash keeps a sibling folder whose name merely begins like the home's from
        // counting as inside it.
        fileSystem.changeable = [this](const std::string& path) {
            return std::optional(!path.starts_with(home.path() + "/"));
        };
        // What the terminal reports for an opened pane. The agent listed later as ended is in the
        // same window, @5.
        terminal.result.windowId = "@5";
        terminal.result.paneId = "%7";
        terminal.result.panePid = 4321;
        // spoken is declared after the launcher, so the two can only be joined here in the body,
        // once both are built.
        launcher.speakThrough(spoken);
    }

    // Launches `tool` in web; the window the terminal was asked for.
    TerminalWindow launch(SupportedAgentTool tool, bool following) {
        EXPECT_TRUE(settings.setOn(Setting::followAgents, following));
        // Cleared so that windows[0] is this launch's own window when a test launches more than
        // once.
        terminal.windows.clear();
        // Runs the event loop until the launch's coroutine has finished, so the window is recorded
        // by the time this returns.
        QCoro::waitFor(launcher.launch(request(tool)));
        EXPECT_EQ(terminal.windows.size(), 1U);
        // A failed EXPECT does not leave the function, so a launch that opened no window gives
        // back an empty one instead of reading past the end of the vector.
        return terminal.windows.empty() ? TerminalWindow{} : terminal.windows[0];
    }
    LaunchRequest request(SupportedAgentTool tool) const {
        return LaunchRequest::forProject({"1", "web", home / "web", "claude"}, std::string(tool.id()),
                                         std::nullopt);
    }
    // The launch line as it is without following.
    std::string unfollowedLine(SupportedAgentTool tool) const {
        return TerminalLauncher::command(request(tool), ToolFallbacks::none());
    }

    // Members are built from top to bottom and destroyed in reverse, and the later ones are given
    // the earlier ones: the file system needs the home, the launcher needs nearly all that stands
    // above it, and spoken needs the hub. Keep each one below what it uses.
    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    QtSettingsStore store{QString::fromStdString(home / "settings.ini")};
    AppSettings settings{store};
    ProjectStore projects{fileSystem};
    testing::RecordingProcessRunner processes;
    testing::RecordingTerminal terminal;
    testing::ScriptedCommandLookup shell;
    testing::FakeAgentWindows agentWindows;
    AgentFollower follower{agentWindows, settings, fileSystem, nullptr, [] { return std::int64_t{50'000}; }};
    Launcher launcher{projects,
                      settings,
                      {fileSystem, processes, terminal, ToolFallbacks::none(), {}, shell},
                      follower,
                      agentWindows};
    AgentSignals hub{&SystemRandom::bytes};
    SpokenLaunches spoken{hub, fileSystem, ownProgram};
};

// The value of the first variable with this name, or an empty string if there is none, so a
// missing token shows up as a wrong length in the test below.
std::string valueOf(const Environment& environment, std::string_view name) {
    for (const auto& [variable, value] : environment)
        if (variable == name) return value;
    return {};
}

class EachTool : public SpokenLaunchesTest, public ::testing::WithParamInterface<SupportedAgentTool> {};

TEST_P(EachTool, AFollowedLaunchSpeaksThroughItsOwnSettingsWithTheTokenInNoArgument) {
    const auto tool = GetParam();
    const auto window = launch(tool, true);
    ASSERT_TRUE(window.follow);
    // Two different values: this one identifies the launch to the hub and names its folder, while
    // the token read from the environment is the one that must stay out of the command line.
    const auto& launchId = window.follow->token;
    const auto token = valueOf(window.privateEnvironment, AgentSignalSettings::tokenVariable);
    // A tool for which forTool() gives nothing is still followed but cannot signal: its line is
    // the plain one, its private environment is empty and the hub does not know the launch.
    if (!AgentSignalSettings::forTool(tool, {})) {
        EXPECT_EQ(window.commandLine, unfollowedLine(tool));
        EXPECT_TRUE(window.privateEnvironment.empty());
        EXPECT_FALSE(hub.speaks(launchId));
        return;
    }
    ASSERT_EQ(token.size(), 2 * HookTokens::randomBytes);
    EXPECT_TRUE(hub.speaks(launchId));
    // The only argument vector the launch makes is the line's: the token is not in it.
    EXPECT_EQ(window.commandLine.find(token), std::string::npos);
    // The test cannot know the port beforehand, so it reads it back from the line: '--port' '4096'
    // would give 4096. Zero stands for no port on the line, which must be so for every tool but
    // opencode.
    int port = 0;
    std::smatch found;
    if (std::regex_search(window.commandLine, found, std::regex("'--port' '([0-9]+)'")))
        port = std::stoi(found[1]);
    EXPECT_EQ(port != 0, tool == SupportedAgentTool::opencode);
    const auto folder = AgentSignalFolder::pathFor(fileSystem, launchId);
    // Rebuilt from the same program, token, folder and port, so the line, the environment and the
    // file can be compared whole and not in fragments.
    const auto expected = AgentSignalSettings::forTool(tool, {ownProgram, token, folder, port});
    EXPECT_EQ(window.commandLine,
              TerminalLauncher::command(request(tool), ToolFallbacks::none(), {}, expected->arguments));
    EXPECT_EQ(window.privateEnvironment, expected->environment);

    // A folder only for a file.
    EXPECT_EQ(fs::is_directory(folder), expected->file.has_value());
    if (expected->file) {
        // The mask keeps just the nine permission bits. They must be exactly 0700 for the folder
        // and 0600 for the file, which leaves nothing to group or others.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::status(expected->file->path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fileSystem.readFile(expected->file->path), expected->file->content);
    }

    // Its agent ends: its hooks are refused from then on, and its folder goes.
    auto ended =
        testing::FakeAgentWindows::window("@5", "web", home / "web", std::string(tool.id()), 100, 9'990);
    // This label ties the listed window to the launch made above.
    ended.labels.token = launchId;
    ended.phase = AgentWindow::Phase::running;
    // The same window is listed twice, first running and then finished. The launch must survive
    // the first report, so it is the phase that ends it and not the mere listing.
    spoken.listed({ended}, true);
    EXPECT_TRUE(hub.speaks(launchId));
    ended.phase = AgentWindow::Phase::finished;
    spoken.listed({ended}, true);
    EXPECT_FALSE(hub.speaks(launchId));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_P(EachTool, WithFollowingOffTheLineIsAsItWas) {
    const auto window = launch(GetParam(), false);
    EXPECT_FALSE(window.follow);
    EXPECT_EQ(window.commandLine, unfollowedLine(GetParam()));
    EXPECT_TRUE(window.privateEnvironment.empty());
    // Not even the parent of the launch folders may appear when following is off.
    EXPECT_FALSE(fs::exists(home / ".ovra/signals"));
}

INSTANTIATE_TEST_SUITE_P(Tools, EachTool, ::testing::ValuesIn(SupportedAgentTool::allCases()),
                         [](const auto& info) {
                             // googletest takes only letters, digits and underscores in a test
                             // name, so the dashes of an id are dropped.
                             auto name = std::string(info.param.id());
                             std::erase(name, '-');
                             return name;
                         });

// A folder others could change is no place for an agent's settings: the launch goes without them.
TEST_F(SpokenLaunchesTest, WithoutAPrivateFolderTheLaunchGoesWithoutSignals) {
    // Replaces the constructor's answer: every path, the home included, now counts as changeable
    // by others.
    fileSystem.changeable = [](const std::string&) { return std::optional(true); };
    const auto window = launch(SupportedAgentTool::gemini, true);
    ASSERT_TRUE(window.follow);
    EXPECT_EQ(window.commandLine, unfollowedLine(SupportedAgentTool::gemini));
    EXPECT_TRUE(window.privateEnvironment.empty());
    EXPECT_FALSE(hub.speaks(window.follow->token));
    EXPECT_FALSE(fs::exists(AgentSignalFolder::pathFor(fileSystem, window.follow->token)));
}

// A launch whose pane never opened, and every launch once following is off, are forgotten.
TEST_F(SpokenLaunchesTest, LaunchesThatCannotSpeakAreForgotten) {
    // The terminal refuses after the launch has been prepared, so follow is set although no pane
    // exists. What was prepared for it must be withdrawn.
    terminal.result = TerminalOpenResult::tmuxRefused("no server");
    const auto refused = launch(SupportedAgentTool::claude, true);
    ASSERT_TRUE(refused.follow);
    EXPECT_FALSE(hub.speaks(refused.follow->token));

    terminal.result = TerminalOpenResult::opened();
    terminal.result.windowId = "@6";
    terminal.result.paneId = "%8";
    const auto opened = launch(SupportedAgentTool::claude, true);
    ASSERT_TRUE(opened.follow);
    // Not listed yet, as right after its start: it stays.
    spoken.listed({}, true);
    EXPECT_TRUE(hub.speaks(opened.follow->token));
    // The list is as empty as before; only the second argument, whether following is on, differs,
    // and that alone ends the launch.
    spoken.listed({}, false);
    EXPECT_FALSE(hub.speaks(opened.follow->token));
}

} // namespace
} // namespace ovramac
