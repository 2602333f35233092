#include "ovramac/app/AgentFollower.h"

#include "ovramac/app/AppSettings.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FakeAgentWindows.h"
#include "fakes/RecordingNotifier.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fixtures/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::FakeAgentWindows;

class AgentFollowerTest : public ::testing::Test {
protected:
    AgentFollowerTest() { EXPECT_TRUE(settings.set(Setting::followAgents, "on")); }

    std::vector<std::string> told(const std::vector<PhoneDialogue::Call>& calls) const {
        std::vector<std::string> sentences;
        for (const auto& call : calls)
            sentences.push_back(call.arguments.value("spoken", call.tool));
        return sentences;
    }
    std::vector<std::string> answered(const FollowCommand& command) {
        PhoneDialogue::Budget budget;
        return told(follower.answer(command, projects, budget).calls);
    }
    FollowCommand about(FollowCommand::Kind kind, std::string text = {}) const {
        return {kind, projects[0], std::nullopt, std::move(text)};
    }

    testing::TempDir home;
    QtSettingsStore store{QString::fromStdString(home / "settings.ini")};
    AppSettings settings{store};
    FakeAgentWindows windows;
    testing::RecordingNotifier notifier;
    std::int64_t now = 10'000;
    AgentFollower follower{windows, settings, &notifier, [this] { return now; }};
    std::vector<ApprovedProject> projects{{"1", "web", "/src/web", "claude"}};
};

// Ends are told within what the pass may still say; what does not fit waits for the next pass,
// and each end shows on the desktop once, at once.
TEST_F(AgentFollowerTest, EndsAreToldWithinTheBudgetAndTheRestWait) {
    windows.listing.windows = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990),
                               FakeAgentWindows::window("@2", "web", "/src/web", "codex", 200, 9'990)};
    follower.relist();
    windows.listing.windows[0].finishedAt = 10'001;
    windows.listing.windows[1].finishedAt = 10'001;
    now = 10'002;
    PhoneDialogue::Budget oneLeft;
    oneLeft.tells = 1;
    const auto first = told(follower.unasked(projects, oneLeft));
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(notifier.shown.size(), 2U);

    PhoneDialogue::Budget next;
    const auto second = told(follower.unasked(projects, next));
    ASSERT_EQ(second.size(), 1U);
    EXPECT_NE(first[0], second[0]);
    std::vector<std::string> both{first[0], second[0]};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"Claude Code in web finished.", "Codex in web finished."}));
    PhoneDialogue::Budget after;
    EXPECT_TRUE(follower.unasked(projects, after).empty());
    EXPECT_EQ(notifier.shown.size(), 2U);
}

TEST_F(AgentFollowerTest, AnEndNoServiceShowsGoesToTheTray) {
    notifier.shows = false;
    QSignalSpy unshown(&follower, &AgentFollower::notificationUnshown);
    windows.listing.windows = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)};
    follower.relist();
    windows.listing.windows.clear();
    follower.relist();
    ASSERT_EQ(unshown.count(), 1);
    EXPECT_EQ(unshown.at(0).at(0).toString().toStdString(), "Claude Code in web finished.");
}

// With no phone to tell, only the newest notices are kept for when one listens again.
TEST_F(AgentFollowerTest, NoticesWaitingForThePhoneAreBounded) {
    follower.relist();
    for (int i = 0; i < 30; ++i)
        windows.listing.windows.push_back(FakeAgentWindows::window("@" + std::to_string(i), "web", "/src/web",
                                                                   "claude", 100 + i, 9'990, 10'001));
    now = 10'002;
    follower.relist();
    PhoneDialogue::Budget plenty;
    plenty.tells = 100;
    EXPECT_EQ(follower.unasked(projects, plenty).size(), AgentFollower::pendingKept);
}

// Only a running agent is typed into or interrupted: once it has ended, its shell has the pane.
TEST_F(AgentFollowerTest, OnlyARunningAgentGetsKeys) {
    windows.listing.windows = {
        FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990, 9'000)};
    for (const auto kind : {FollowCommand::Kind::tell, FollowCommand::Kind::stop}) {
        windows.calls.clear();
        EXPECT_EQ(answered(about(kind, "rm -rf ~")), std::vector<std::string>{"Nothing is running in web."});
        EXPECT_EQ(windows.calls, std::vector<std::string>{"list"});
    }
}

TEST_F(AgentFollowerTest, ATellOrStopIsDoneAndSaidOrItsRefusalIs) {
    windows.listing.windows = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)};
    EXPECT_EQ(answered(about(FollowCommand::Kind::tell, "yes")),
              std::vector<std::string>{"Sent to Claude Code in web."});
    EXPECT_EQ(windows.calls.back(), "type @1 yes");
    EXPECT_EQ(answered(about(FollowCommand::Kind::stop)),
              std::vector<std::string>{"Interrupted Claude Code in web."});
    EXPECT_EQ(windows.calls.back(), "interrupt @1");
    windows.acts = AgentWindows::Result::failed("can't find window: @1");
    EXPECT_EQ(answered(about(FollowCommand::Kind::tell, "yes")),
              std::vector<std::string>{"Couldn\u2019t reach Claude Code in web: can't find window: @1."});
}

// Switched off, nothing is listed or kept, and the phone hears that following is off.
TEST_F(AgentFollowerTest, OffListsNothingAndSaysSo) {
    windows.listing.windows = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)};
    follower.relist();
    ASSERT_EQ(follower.agents().size(), 1U);
    ASSERT_TRUE(settings.set(Setting::followAgents, "off"));
    windows.calls.clear();
    follower.relist();
    EXPECT_TRUE(follower.agents().empty());
    EXPECT_EQ(answered(about(FollowCommand::Kind::status)),
              std::vector<std::string>{"Following agents is off on your Mac."});
    EXPECT_TRUE(windows.calls.empty());
}

// Without tmux the setting counts as off, whatever is stored.
TEST_F(AgentFollowerTest, WithoutTmuxNothingIsFollowed) {
    windows.available = false;
    EXPECT_FALSE(follower.isFollowing());
    EXPECT_FALSE(AgentFollower::follows(settings, windows));
    windows.available = true;
    EXPECT_TRUE(AgentFollower::follows(settings, windows));
}

// A listing that failed leaves the agents as last seen: they do not all end at once.
TEST_F(AgentFollowerTest, AFailedListingEndsNoAgent) {
    windows.listing.windows = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)};
    follower.relist();
    windows.listing = {{}, "tmux did not answer within 5 seconds"};
    PhoneDialogue::Budget budget;
    EXPECT_TRUE(follower.unasked(projects, budget).empty());
    ASSERT_EQ(follower.agents().size(), 1U);
    EXPECT_FALSE(follower.agents()[0].finishedAt);
}

// A terminal window attached to a tmux window, followed or not: titled as the launch was, said as
// a launch says a refusal, and none while the window is gone.
TEST_F(AgentFollowerTest, OpensATerminalOnAWindowWhileItIsThere) {
    testing::RecordingTerminal terminal;
    testing::RecordingProcessRunner processes;
    const auto attached =
        follower.openWindow("@4", projects[0], SupportedAgentTool::codex, terminal, processes);
    EXPECT_TRUE(attached);
    EXPECT_EQ(attached.sentence, "Opened a terminal on Codex in web.");
    ASSERT_EQ(terminal.windows.size(), 1U);
    EXPECT_EQ(terminal.windows[0].commandLine, "'/usr/bin/tmux' 'attach' '@4'");
    EXPECT_EQ(terminal.windows[0].mode, TerminalMode::window);
    EXPECT_EQ(terminal.windows[0].toolName, "Codex");
    EXPECT_FALSE(terminal.windows[0].follow);

    terminal.result = TerminalOpenResult::terminalFailed("no terminal emulator is installed");
    EXPECT_EQ(follower.openWindow("@4", projects[0], SupportedAgentTool::codex, terminal, processes).sentence,
              "Couldn\u2019t start a terminal on this computer: no terminal emulator is installed.");

    windows.windowsThere = false;
    terminal.windows.clear();
    const auto gone = follower.openWindow("@4", projects[0], SupportedAgentTool::codex, terminal, processes);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(terminal.windows.empty());
    // The newest agent of a project whose window went since the last listing is not running.
    windows.listing.windows = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)};
    follower.relist();
    EXPECT_EQ(follower.openAttached(projects[0], terminal, processes).sentence, "Nothing is running in web.");
}

} // namespace
} // namespace ovramac
