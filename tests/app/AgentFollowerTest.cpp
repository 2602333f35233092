#include "ovramac/app/AgentFollower.h"

#include "ovramac/app/AppSettings.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FakeAgentWindows.h"
#include "fakes/RecordingNotifier.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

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
        return told(QCoro::waitFor(follower.answer(command, projects, budget)).calls);
    }
    FollowCommand about(FollowCommand::Kind kind, std::string text = {}) const {
        return {kind, projects[0], std::nullopt, std::move(text)};
    }
    // The agents the fake lists, each launched and kept as a followed launch would be.
    void follow(std::vector<AgentWindow> agents) {
        windows.agents = std::move(agents);
        for (const auto& launch : windows.launches())
            ASSERT_TRUE(follower.keep(launch));
    }

    testing::TempDir home;
    QtSettingsStore store{QString::fromStdString(home / "settings.ini")};
    AppSettings settings{store};
    FakeAgentWindows windows;
    testing::RecordingNotifier notifier;
    testing::TestFileSystem fileSystem{home.path()};
    std::int64_t now = 10'000;
    AgentFollower follower{windows, settings, fileSystem, &notifier, [this] { return now; }};
    std::vector<ApprovedProject> projects{{"1", "web", "/src/web", "claude"}};
};

// Ends are told within what the pass may still say; what does not fit waits for the next pass,
// and each end shows on the desktop once, at once.
TEST_F(AgentFollowerTest, EndsAreToldWithinTheBudgetAndTheRestWait) {
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990),
            FakeAgentWindows::window("@2", "web", "/src/web", "codex", 200, 9'990)});
    follower.relist();
    windows.agents[0].finishedAt = 10'001;
    windows.agents[1].finishedAt = 10'001;
    now = 10'002;
    // A pass finds what a listing shows, as it is listed on the follower's own thread.
    QCoro::waitFor(follower.relisted());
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
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    follower.relist();
    windows.agents.clear();
    follower.relist();
    ASSERT_EQ(unshown.count(), 1);
    EXPECT_EQ(unshown.at(0).at(0).toString().toStdString(), "Claude Code in web finished.");
}

// A running agent silent for a minute is waiting for the user, until it prints again or ends.
TEST_F(AgentFollowerTest, ASilentRunningAgentIsWaitingUntilItPrintsOrEnds) {
    QSignalSpy changed(&follower, &AgentFollower::anyWaitingChanged);
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    follower.relist();
    EXPECT_FALSE(follower.anyWaiting());
    now = 9'990 + FollowedAgents::silenceSeconds;
    follower.relist();
    EXPECT_TRUE(follower.anyWaiting());
    windows.agents[0].lastOutputAt = now;
    follower.relist();
    EXPECT_FALSE(follower.anyWaiting());
    now += FollowedAgents::silenceSeconds;
    follower.relist();
    ASSERT_TRUE(follower.anyWaiting());
    windows.agents[0].finishedAt = now;
    follower.relist();
    EXPECT_FALSE(follower.anyWaiting());
    EXPECT_EQ(changed.count(), 4);
}

// With no phone to tell, only the newest notices are kept for when one listens again.
TEST_F(AgentFollowerTest, NoticesWaitingForThePhoneAreBounded) {
    follower.relist();
    std::vector<AgentWindow> agents;
    for (int i = 0; i < 30; ++i)
        agents.push_back(FakeAgentWindows::window("@" + std::to_string(i), "web", "/src/web", "claude",
                                                  100 + i, 9'990, 10'001));
    follow(agents);
    now = 10'002;
    follower.relist();
    PhoneDialogue::Budget plenty;
    plenty.tells = 100;
    EXPECT_EQ(follower.unasked(projects, plenty).size(), AgentFollower::pendingKept);
}

// Keys reach an agent only while it is the pane's program in front and reads the terminal; each
// other case is said, and nothing is typed or read.
struct KeysCase {
    const char* name;
    std::function<void(AgentWindow&, std::map<std::string, AgentProcess>&)> make;
    FollowCommand::Kind kind;
    const char* text;
    const char* said;
};

class AgentKeys : public AgentFollowerTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(AgentKeys, GoOnlyToTheAgentInFront) {
    const auto& c = GetParam();
    auto agent = FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990);
    c.make(agent, windows.processes);
    follow({agent});
    EXPECT_EQ(answered(about(c.kind, c.text)), std::vector<std::string>{c.said});
    for (const auto& call : windows.calls)
        EXPECT_TRUE(call == "list") << call;
}

using State = AgentProcess::State;
INSTANTIATE_TEST_SUITE_P(
    Refusals, AgentKeys,
    ::testing::Values(
        KeysCase{"Ended", [](AgentWindow& a, auto&) { a.finishedAt = 9'000; }, FollowCommand::Kind::tell,
                 "rm -rf ~", "Nothing is running in web."},
        KeysCase{"EndedStop", [](AgentWindow& a, auto&) { a.finishedAt = 9'000; }, FollowCommand::Kind::stop,
                 "", "Nothing is running in web."},
        KeysCase{"ShellReplacedTheLaunch", [](AgentWindow&, auto& p) { p["%1"] = {State::replaced}; },
                 FollowCommand::Kind::tell, "touch x", "Nothing is running in web."},
        KeysCase{"StillStarting", [](AgentWindow&, auto& p) { p["%1"] = {State::starting}; },
                 FollowCommand::Kind::tell, "touch x",
                 "Claude Code in web isn\u2019t taking answers right now."},
        KeysCase{"AnotherProgramInFront",
                 [](AgentWindow&, auto& p) {
                     p["%1"] = {State::running, 9, 9, false};
                 },
                 FollowCommand::Kind::tell, "touch x",
                 "Claude Code in web isn\u2019t taking answers right now."},
        KeysCase{"StopWithAnotherProgramInFront",
                 [](AgentWindow&, auto& p) {
                     p["%1"] = {State::running, 9, 9, false};
                 },
                 FollowCommand::Kind::stop, "", "Claude Code in web isn\u2019t taking answers right now."},
        KeysCase{"EndedJustBeforeTheKeys", [](AgentWindow&, auto& p) { p["%1"] = {State::ended}; },
                 FollowCommand::Kind::tell, "touch x", "Nothing is running in web."},
        KeysCase{
            "SharedKeys", [](AgentWindow& a, auto&) { a.sharesKeys = true; }, FollowCommand::Kind::tell,
            "yes",
            "Claude Code in web shares its keys with other panes; turn synchronize-panes off to answer it."},
        KeysCase{"OneShotForm", [](AgentWindow& a, auto&) { a.takesAnswers = false; },
                 FollowCommand::Kind::tell, "yes",
                 "Claude Code in web was started with its task and doesn\u2019t take answers."},
        KeysCase{"ShellEscape", [](AgentWindow&, auto&) {}, FollowCommand::Kind::tell, "  !touch x",
                 "Shell commands can\u2019t be sent from the phone."},
        KeysCase{"StatusOfAnAgentNotInFront",
                 [](AgentWindow&, auto& p) {
                     p["%1"] = {State::running, 9, 9, false};
                 },
                 FollowCommand::Kind::status, "", "Claude Code in web is running."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentFollowerTest, ATellOrStopIsDoneAndSaidOrItsRefusalIs) {
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    EXPECT_EQ(answered(about(FollowCommand::Kind::tell, "yes")),
              std::vector<std::string>{"Sent to Claude Code in web."});
    EXPECT_EQ(windows.calls.back(), "type %1 yes");
    EXPECT_EQ(answered(about(FollowCommand::Kind::stop)),
              std::vector<std::string>{"Interrupted Claude Code in web."});
    EXPECT_EQ(windows.calls.back(), "interrupt %1");
    windows.shown = "Working\nProceed? (y/n)\n";
    EXPECT_EQ(
        answered(about(FollowCommand::Kind::status)),
        std::vector<std::string>{"Claude Code in web is running. Last lines: Working / Proceed? (y/n)."});
    EXPECT_EQ(windows.calls.back(), "show %1");
    windows.acts = AgentWindows::Result::failed("can't find pane: %1");
    EXPECT_EQ(answered(about(FollowCommand::Kind::tell, "yes")),
              std::vector<std::string>{"Couldn\u2019t reach Claude Code in web: can't find pane: %1."});
}

// A pane that no kept launch names is never followed, whatever it runs.
TEST_F(AgentFollowerTest, APaneNoLaunchKeptIsNotFollowed) {
    windows.agents = {FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)};
    follower.relist();
    EXPECT_TRUE(follower.agents().empty());
    EXPECT_EQ(answered(about(FollowCommand::Kind::tell, "touch x")),
              std::vector<std::string>{"Nothing is running in web."});
    // Kept for another pane process: tmux numbered its panes again.
    auto launch = windows.launches()[0];
    launch.panePid += 1;
    ASSERT_TRUE(follower.keep(launch));
    follower.relist();
    EXPECT_TRUE(follower.agents().empty());
}

// However many questions and lines one answer holds, three are acted on with one listing, the rest
// are answered once; and no more than twenty in a minute.
TEST_F(AgentFollowerTest, FollowActionsAreBoundedPerAnswerAndPerMinute) {
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    PhoneDialogue::Budget budget;
    budget.tells = 1000;
    std::vector<std::string> said;
    for (int i = 0; i < 300; ++i) {
        const auto calls =
            QCoro::waitFor(follower.answer(about(FollowCommand::Kind::tell, "yes"), projects, budget)).calls;
        for (const auto& sentence : told(calls))
            said.push_back(sentence);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Sent to Claude Code in web.", "Sent to Claude Code in web.",
                                              "Sent to Claude Code in web.",
                                              "Too many requests for your agents; try again in a minute."}));
    EXPECT_EQ(std::count(windows.calls.begin(), windows.calls.end(), "list"), 1);

    int done = 3;
    for (int answer = 0; answer < 10; ++answer) {
        PhoneDialogue::Budget next;
        for (int i = 0; i < 3; ++i)
            for (const auto& sentence :
                 told(QCoro::waitFor(follower.answer(about(FollowCommand::Kind::status), projects, next))
                          .calls))
                if (sentence.starts_with("Claude Code")) ++done;
    }
    EXPECT_EQ(done, PhoneDialogue::followActionsPerMinute);
    now += 60;
    EXPECT_EQ(answered(about(FollowCommand::Kind::stop)),
              std::vector<std::string>{"Interrupted Claude Code in web."});
}

// Asked at this computer, an agent that has ended gets a shell in its pane before it is shown.
TEST_F(AgentFollowerTest, AttachingToAnEndedAgentOpensAShellInItsPane) {
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990, 9'500)});
    follower.relist();
    ASSERT_TRUE(follower.attachLine("/src/web"));
    EXPECT_EQ(windows.calls.back(), "shell %1 /src/web");
}

// Switched off, nothing is listed or kept, and the phone hears that following is off.
TEST_F(AgentFollowerTest, OffListsNothingAndSaysSo) {
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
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
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    follower.relist();
    windows.listError = "tmux did not answer within 5 seconds";
    PhoneDialogue::Budget budget;
    EXPECT_TRUE(follower.unasked(projects, budget).empty());
    ASSERT_EQ(follower.agents().size(), 1U);
    EXPECT_FALSE(follower.agents()[0].finishedAt);
}

// A tool named where another tool runs hears which one does, whatever is asked of it.
TEST_F(AgentFollowerTest, ANamedToolWhereAnotherRunsHearsWhichOneDoes) {
    auto claude = FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990, 9'995);
    follow({FakeAgentWindows::window("@2", "web", "/src/web", "gemini", 200, 9'990), claude});
    const auto otherTool = std::vector<std::string>{"Claude Code isn\u2019t running in web; Gemini CLI is."};
    for (const auto kind : {FollowCommand::Kind::tell, FollowCommand::Kind::stop}) {
        auto command = about(kind, "go on");
        command.tool = SupportedAgentTool::claude;
        EXPECT_EQ(answered(command), otherTool);
        command.tool = SupportedAgentTool::codex;
        EXPECT_EQ(answered(command),
                  std::vector<std::string>{"Codex isn\u2019t running in web; Gemini CLI is."});
    }
    // A question about the one that ended is still answered about it.
    auto status = about(FollowCommand::Kind::status);
    status.tool = SupportedAgentTool::claude;
    EXPECT_EQ(answered(status),
              std::vector<std::string>{"Claude Code in web finished less than a minute ago."});
    for (const auto& call : windows.calls)
        EXPECT_TRUE(call == "list") << call;
}

// An agent that speaks for itself has the state it says, everywhere: the lists, the tray's
// attention, the desktop and the phone; its pane's silence says nothing of it.
struct SignalStateCase {
    std::string_view name;
    AgentSignal signal;
    std::string state;
    bool waiting;
    std::string shown;
    std::string phoneHears;
};

void PrintTo(const SignalStateCase& c, std::ostream* out) {
    *out << c.name;
}

class AgentSignalState : public AgentFollowerTest, public ::testing::WithParamInterface<SignalStateCase> {};

AgentSignal said(AgentSignal::Kind kind, std::string text = {},
                 AgentSignal::Subject subject = AgentSignal::Subject::none) {
    return {kind, SupportedAgentTool::claude, "s1", subject, std::move(text), "Bash", {}, true};
}

TEST_P(AgentSignalState, IsTheAgentsOwnWord) {
    const auto& c = GetParam();
    follower.setSpeaks([](const std::string& launch) { return launch == "0123abcd"; });
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    follower.relist();
    QSignalSpy due(&follower, &AgentFollower::signalsDue);
    follower.takeSignal("0123abcd", c.signal);
    EXPECT_EQ(follower.stateOf(follower.agents()[0]), c.state);
    EXPECT_EQ(follower.anyWaiting(), c.waiting);
    const auto shown = c.shown.empty() ? std::vector<testing::RecordingNotifier::Shown>{}
                                       : std::vector<testing::RecordingNotifier::Shown>{{c.shown, ""}};
    EXPECT_EQ(notifier.shown, shown);
    EXPECT_EQ(due.count(), c.phoneHears.empty() ? 0 : 1);
    PhoneDialogue::Budget budget;
    const auto heard =
        c.phoneHears.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.phoneHears};
    EXPECT_EQ(told(follower.unasked(projects, budget)), heard);
    // Asked, the phone hears the same; a pane silent for minutes adds nothing.
    now += 5 * 60;
    follower.relist();
    PhoneDialogue::Budget later;
    EXPECT_TRUE(follower.unasked(projects, later).empty());
    if (!c.phoneHears.empty()) {
        EXPECT_EQ(answered(about(FollowCommand::Kind::status)), heard);
    }
    EXPECT_EQ(follower.stateOf(follower.agents()[0]), c.state);
}

using SignalKind = AgentSignal::Kind;
INSTANTIATE_TEST_SUITE_P(
    Signals, AgentSignalState,
    ::testing::Values(
        SignalStateCase{"Finished", said(SignalKind::finished, "All tests pass"), "finished", false,
                        "Claude Code in web finished: All tests pass.",
                        "Claude Code in web finished: All tests pass."},
        SignalStateCase{"AsksPermission",
                        said(SignalKind::asksPermission, "npm test", AgentSignal::Subject::command),
                        "asks to run npm test", true, "Claude Code in web asks to run npm test.",
                        "Claude Code in web asks to run npm test. Say allow or deny."},
        SignalStateCase{"WaitingForInput", said(SignalKind::waitingForInput), "waiting for input", true,
                        "Claude Code in web is waiting for you.", "Claude Code in web is waiting for you."},
        SignalStateCase{"Failed", said(SignalKind::failed, "rate limit reached"),
                        "stopped: rate limit reached", false,
                        "Claude Code in web stopped: rate limit reached.",
                        "Claude Code in web stopped: rate limit reached."},
        SignalStateCase{"MovedOn", said(SignalKind::movedOn), "running", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Once no request of its own waits any more, answered at either end or given up on, the agent
// works on.
TEST_F(AgentFollowerTest, AnAnsweredRequestLeavesTheAgentRunning) {
    follower.setSpeaks([](const std::string&) { return true; });
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    follower.relist();
    follower.takeSignal("0123abcd",
                        said(SignalKind::asksPermission, "npm test", AgentSignal::Subject::command));
    PendingRequests queue;
    queue.add("0123abcd", "/src/web", said(SignalKind::asksPermission), now, 60);
    follower.requestsAre(queue.waiting(now));
    EXPECT_TRUE(follower.anyWaiting());
    follower.requestsAre({});
    EXPECT_FALSE(follower.anyWaiting());
    EXPECT_EQ(follower.stateOf(follower.agents()[0]), "running");
}

// Where an agent cannot speak, its pane's silence is all there is, and it is said as that.
TEST_F(AgentFollowerTest, AnAgentThatCannotSpeakIsQuietNeverWaiting) {
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "claude", 100, 9'990)});
    follower.relist();
    now = 9'990 + 3 * 60 + 5;
    follower.relist();
    EXPECT_EQ(follower.stateOf(follower.agents()[0]), "quiet for 3 minutes");
    EXPECT_TRUE(follower.anyWaiting());
    PhoneDialogue::Budget budget;
    EXPECT_EQ(told(follower.unasked(projects, budget)),
              std::vector<std::string>{"Claude Code in web has been quiet for 3 minutes."});
    const auto reports = follower.reports(projects);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].state, "quiet for 3 minutes");
    EXPECT_FALSE(reports[0].speaks);
}

// Codex holds this app's hooks for review in its terminal until the person trusts them: the phone
// and the panel say so, once, and the pane is only read while Codex has it.
TEST_F(AgentFollowerTest, CodexHoldingTheHooksForReviewIsSaid) {
    follower.setSpeaks([](const std::string&) { return true; });
    follow({FakeAgentWindows::window("@1", "web", "/src/web", "codex", 100, 9'990)});
    windows.shown = "  Hooks need review\n  1. Trust all  2. Skip\n";
    follower.relist();
    ASSERT_EQ(follower.agents().size(), 1U);
    EXPECT_EQ(follower.stateOf(follower.agents()[0]), "hooks need review in its terminal");
    const std::string sentence = "Codex in web asks you to trust Ovra Mac\u2019s hooks in its terminal "
                                 "(\u201cHooks need review\u201d) before it can ask you from the phone.";
    EXPECT_EQ(notifier.shown, (std::vector<testing::RecordingNotifier::Shown>{{sentence, ""}}));
    PhoneDialogue::Budget budget;
    EXPECT_EQ(told(follower.unasked(projects, budget)), std::vector<std::string>{sentence});
    follower.relist();
    PhoneDialogue::Budget again;
    EXPECT_TRUE(follower.unasked(projects, again).empty());
    windows.shown = "> ";
    follower.relist();
    EXPECT_EQ(follower.stateOf(follower.agents()[0]), "running");
    // Another program in front: its screen is not read. The listings the passes above started
    // on the follower's one thread have ended once one queued behind them has.
    QCoro::waitFor(follower.relisted());
    windows.calls.clear();
    windows.processes["%1"] = {AgentProcess::State::running, 9, 9, false};
    follower.relist();
    EXPECT_EQ(windows.calls, std::vector<std::string>{"list"});
}

} // namespace
} // namespace ovramac
