/*
 * Speaks sentences to the phone launcher and checks each place where the outcome shows: the calls
 * sent back, the terminal windows, the recent list, the last line and the desktop notification. A
 * sentence goes through reply() to replyTo(), which answers a question or order about a running
 * agent, settles a permission request, or passes a launch to the launcher. Terminal, shell lookup,
 * tmux windows and loop clock are fakes that a test scripts before speaking and reads afterwards.
 * Launches by hand go to the same launcher, so both kinds share one list. Later fixtures add
 * running agents, which the follower must keep before it is asked about them.
 */
#include "ovramac/app/PhoneLauncher.h"

#include "ovramac/AgentSignalSettings.h"
#include "ovramac/FollowedLaunchesFile.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AgentRequests.h"
#include "ovramac/app/AgentSignals.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/Launcher.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/platform/linux/FreedesktopNotifier.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FakeAgentWindows.h"
#include "fakes/RecordingNotifier.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fakes/ScriptedCommandLookup.h"
#include "fakes/TestFileSystem.h"
#include "fakes/TestLoopClock.h"
#include "fakes/dbus/FakeNotifications.h"
#include "fixtures/PrivateBus.h"
#include "fixtures/TempDir.h"

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

class PhoneLauncherTest : public ::testing::Test {
protected:
    // The folder and the projects file must exist before the store opens. "web" is the only
    // approved project, with codex as its tool: a sentence about "billing" is therefore refused,
    // and one that names no tool starts Codex.
    PhoneLauncherTest() {
        std::filesystem::create_directories(home / "web");
        std::filesystem::create_directories(home / ".ovra");
        ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "codex"}},
                           fileSystem, false);
        projects.open(true);
    }

    // Reduces each call to what a test compares: a "tell" becomes its sentence, another call its
    // tool name. A launch that started reads {"status", "Started ..."}, a refusal is a single
    // sentence.
    std::vector<std::string> said(const std::vector<PhoneDialogue::Call>& calls) const {
        std::vector<std::string> spoken;
        for (const auto& call : calls)
            spoken.push_back(call.tool == "tell" ? call.arguments["spoken"].get<std::string>() : call.tool);
        return spoken;
    }

    // Declared first because the file system and the settings store take their paths from it; it
    // is also destroyed last, after everything that uses the folder.
    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    QtSettingsStore store{QString::fromStdString(home / "settings.ini")};
    AppSettings settings{store};
    ProjectStore projects{fileSystem};
    testing::RecordingProcessRunner processes;
    testing::RecordingTerminal terminal;
    testing::TestLoopClock clock;
    testing::RecordingNotifier notifier;
    testing::ScriptedCommandLookup shell;
    // No agent is followed unless a test lists one.
    testing::FakeAgentWindows agentWindows;
    // In seconds, and read by the follower and the hub through their lambdas, so a test moves
    // their time by adding to it. The loop clock is separate and has to be moved on its own.
    std::int64_t now = 50'000;
    AgentFollower follower{agentWindows, settings, fileSystem, &notifier, [this] { return now; }};
    // Without fallbacks, whether a tool is found rests on the scripted shell lookup and not on
    // what is installed on the machine that runs the tests.
    Launcher launcher{projects,
                      settings,
                      {fileSystem, processes, terminal, ToolFallbacks::none(), {}, shell},
                      follower,
                      agentWindows};
    // Takes both times: the loop clock for its timers and "now" for the time of day. A test about
    // a wait that runs out must move the two together.
    AgentSignals hub{&PhoneLauncherTest::randomBytes, clock, [this] { return now; }};
    AgentRequests requests{hub, follower};
    PhoneLauncher phone{projects, settings, launcher, clock, &notifier, follower, requests};

    // The counter is static, so it runs on through all tests of the process: two draws of 16 give
    // 0 to 15 and then 16 to 31. Draws therefore differ, until the byte wraps after 256, but no
    // test may expect a fixed token.
    static std::vector<std::uint8_t> randomBytes(std::size_t count) {
        static std::uint8_t next = 0;
        std::vector<std::uint8_t> bytes(count);
        for (auto& byte : bytes)
            byte = next++;
        return bytes;
    }

    // Runs the coroutine to its end before returning. The budget is changed in place: sentences
    // given the same one share a single answer's allowance, and a new budget stands for a new
    // answer.
    std::vector<PhoneDialogue::Call> reply(const std::string& spoken, PhoneDialogue::Budget& budget) {
        return QCoro::waitFor(phone.replyTo(spoken, budget));
    }
    // Goes straight to the launcher, past the phone, as a launch by hand does: no budget is spent
    // and no sentence goes back.
    LaunchOutcome launch(const LaunchRequest& request) { return QCoro::waitFor(launcher.launch(request)); }
};

TEST_F(PhoneLauncherTest, ASpokenLaunchOpensWhereTheSettingSaysAndIsAnsweredShownAndListed) {
    ASSERT_TRUE(settings.set(Setting::terminal, "tmux"));
    QSignalSpy launched(&launcher, &Launcher::launched);
    PhoneDialogue::Budget budget;

    const auto calls = reply("start claude in web and ask it to fix the tests", budget);
    // The phone's sentence ends with "on your Mac"; the last line and the notification below tell
    // the same launch without it.
    EXPECT_EQ(said(calls), (std::vector<std::string>{"status", "Started Claude Code in web on your Mac."}));
    ASSERT_EQ(terminal.windows.size(), 1U);
    EXPECT_EQ(terminal.windows[0].mode, TerminalMode::tmux);
    EXPECT_EQ(terminal.windows[0].folder, home / "web");
    EXPECT_EQ(launcher.lastLaunched(), "Started Claude Code in web");
    EXPECT_EQ(launched.count(), 1);
    ASSERT_EQ(launcher.recentLaunches().size(), 1U);
    EXPECT_TRUE(launcher.recentLaunches()[0].fromPhone);
    EXPECT_EQ(launcher.recentLaunches()[0].prompt, "fix the tests");
    // The notification says it as this computer says it.
    EXPECT_EQ(notifier.shown, (std::vector<testing::RecordingNotifier::Shown>{
                                  {"Started Claude Code in web", "fix the tests"}}));
}

TEST_F(PhoneLauncherTest, WhatIsNotALaunchGetsNoAnswerAndNoNotificationWhenSwitchedOff) {
    ASSERT_TRUE(settings.setOn(Setting::notifyOnPhoneLaunches, false));
    PhoneDialogue::Budget budget;
    EXPECT_TRUE(reply("what a lovely day", budget).empty());
    // The switch silences the notification only. The phone still hears why nothing started.
    EXPECT_EQ(said(reply("start claude in billing", budget)),
              std::vector<std::string>{"That project isn\u2019t in your approved Ovra Mac folders yet. "
                                       "Approve it in the menu bar app first."});
    EXPECT_TRUE(terminal.windows.empty());
    EXPECT_TRUE(notifier.shown.empty());
}

// Ten launches a minute, counted on the loop's clock: once the minute has passed, the phone can
// launch again.
TEST_F(PhoneLauncherTest, TheLaunchesOfAMinuteAreCountedOnTheLoopsClock) {
    // Each call stands for one answer with a budget of its own and returns how many launches it
    // skipped. Three texts fit into one answer, as the zero below shows, so what is skipped here
    // is due to the limit of a minute.
    const auto answer = [&](int texts) {
        PhoneDialogue::Budget budget;
        for (int i = 0; i < texts; ++i)
            reply("open web " + std::to_string(i), budget);
        return budget.skippedLaunches;
    };
    EXPECT_EQ(answer(3) + answer(3) + answer(3), 0);
    // Nine launches came before, so one of these three still fits and two are skipped: ten windows
    // in all.
    EXPECT_EQ(answer(3), 2);
    EXPECT_EQ(terminal.windows.size(), 10U);
    clock.pass(59s);
    // At 59 seconds the ten still count and the launch is skipped. One second more completes the
    // minute, and three launches bring the windows from 10 to 13.
    EXPECT_EQ(answer(1), 1);
    clock.pass(1s);
    EXPECT_EQ(answer(3), 0);
    EXPECT_EQ(terminal.windows.size(), 13U);
}

TEST_F(PhoneLauncherTest, ALaunchByHandIsListedButNotFromThePhone) {
    // Neither a tool nor a prompt is given, so the project's own codex is started.
    const auto request = LaunchRequest::forProject(projects.projects()[0], std::nullopt, std::nullopt);
    EXPECT_TRUE(launch(request));
    ASSERT_EQ(launcher.recentLaunches().size(), 1U);
    EXPECT_FALSE(launcher.recentLaunches()[0].fromPhone);
    EXPECT_EQ(launcher.recentLaunches()[0].tool, "Codex");
    EXPECT_EQ(terminal.windows[0].mode, TerminalMode::automatic);
    EXPECT_TRUE(notifier.shown.empty());

    // The request is a copy whose folder does not exist. The failure must leave the list and the
    // last line as the launch before it left them.
    auto gone = request;
    gone.project.path = home / "gone";
    EXPECT_FALSE(launch(gone));
    EXPECT_EQ(launcher.recentLaunches().size(), 1U);
    EXPECT_EQ(launcher.lastLaunched(), "Started Codex in web");
}

// Each outcome of a spoken launch: what the phone hears, what this computer notifies, and that
// only a launch that started is shown, listed, announced and sends its "status".
struct SpokenOutcomeCase {
    std::string_view name;
    // Changes the fixture before the sentence is spoken; empty where nothing is to be changed.
    std::function<void(PhoneLauncherTest&)> arrange;
    // As said() returns it. The test also takes a first entry of "status" to mean that the launch
    // started.
    std::vector<std::string> phoneHears;
    // The notification's title, and the launcher's last line as well when the launch started.
    std::string shownHere;
    // Counts the windows asked of the terminal, not those that opened: a terminal that fails and a
    // tmux that refuses both count one.
    std::size_t windows;
};

// GoogleTest finds this by its argument type and names the case in messages; without it the struct
// would be printed as raw bytes. The other PrintTo functions here do the same.
void PrintTo(const SpokenOutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

class SpokenLaunchOutcome : public PhoneLauncherTest,
                            public ::testing::WithParamInterface<SpokenOutcomeCase> {
public:
    // The cases' lambdas stand outside the class and cannot reach the fixture's protected members,
    // so these accessors are public.
    testing::ScriptedCommandLookup& lookup() { return shell; }
    testing::RecordingTerminal& window() { return terminal; }
    const std::string& folder() const { return home.path(); }
};

TEST_P(SpokenLaunchOutcome, IsToldTheSameWayEverywhere) {
    const auto& c = GetParam();
    // Calling an empty std::function throws, and the "Started" case has none.
    if (c.arrange) c.arrange(*this);
    QSignalSpy launched(&launcher, &Launcher::launched);
    QSignalSpy notStarted(&launcher, &Launcher::notStarted);
    PhoneDialogue::Budget budget;
    EXPECT_EQ(said(reply("start opencode in web and ask it to fix the tests", budget)), c.phoneHears);
    const bool started = c.phoneHears.front() == "status";
    // A launch that did not start is not about the instruction, and leaves the last line alone.
    EXPECT_EQ(notifier.shown, (std::vector<testing::RecordingNotifier::Shown>{
                                  {c.shownHere, started ? "fix the tests" : ""}}));
    // The launcher is new in each test, so a launch that did not start leaves no last line at all.
    EXPECT_EQ(launcher.lastLaunched(),
              started ? std::optional<QString>(QString::fromStdString(c.shownHere)) : std::nullopt);
    EXPECT_EQ(launched.count(), started ? 1 : 0);
    // Asserted rather than expected, because the check below reads the first recorded signal.
    ASSERT_EQ(notStarted.count(), started ? 0 : 1);
    if (!started) {
        EXPECT_EQ(notStarted[0][0].toString(), QString::fromStdString(c.shownHere));
    }
    EXPECT_EQ(launcher.recentLaunches().size(), started ? 1U : 0U);
    EXPECT_EQ(terminal.windows.size(), c.windows);
}

INSTANTIATE_TEST_SUITE_P(
    EachOutcome, SpokenLaunchOutcome,
    ::testing::Values(
        SpokenOutcomeCase{
            "Started", {}, {"status", "Started OpenCode in web on your Mac."}, "Started OpenCode in web", 1},
        SpokenOutcomeCase{"ToolMissing",
                          [](PhoneLauncherTest& t) {
                              // The shell then knows no tool, so the launch ends before a terminal
                              // is asked for and no window is recorded.
                              static_cast<SpokenLaunchOutcome&>(t).lookup().known =
                                  std::vector<std::string>{};
                          },
                          {"OpenCode isn\u2019t installed on your Mac."},
                          "OpenCode isn\u2019t installed on this computer.",
                          0},
        SpokenOutcomeCase{
            "TerminalFailed",
            [](PhoneLauncherTest& t) {
                // The recorder still notes the window and then reports this result. Its text goes
                // into both sentences, which add the full stop.
                static_cast<SpokenLaunchOutcome&>(t).window().result =
                    TerminalOpenResult::terminalFailed("Resource temporarily unavailable");
            },
            {"Couldn\u2019t start a terminal on your Mac: Resource temporarily unavailable."},
            "Couldn\u2019t start a terminal on this computer: Resource temporarily unavailable.",
            1},
        SpokenOutcomeCase{"TmuxRefused",
                          [](PhoneLauncherTest& t) {
                              static_cast<SpokenLaunchOutcome&>(t).window().result =
                                  TerminalOpenResult::tmuxRefused("command too long");
                          },
                          {"Couldn\u2019t start tmux on your Mac: command too long."},
                          "Couldn\u2019t start tmux on this computer: command too long.",
                          1},
        SpokenOutcomeCase{"FolderGone",
                          [](PhoneLauncherTest& t) {
                              // std::filesystem::remove deletes a directory only when it is empty,
                              // as "web" is here. The project stays approved, so the missing
                              // folder is what ends the launch.
                              std::filesystem::remove(static_cast<SpokenLaunchOutcome&>(t).folder() + "/web");
                          },
                          {"Couldn\u2019t open web on your Mac. Check that the folder still exists."},
                          "Couldn\u2019t open web. Check that the folder still exists.",
                          0}),
    [](const auto& info) { return std::string(info.param.name); });

// A question or a line for a running agent is answered, never launched, whether or not the
// phone may follow agents; what is not one of those phrases is read as a launch as before.
struct FollowPhraseCase {
    std::string_view name;
    std::string_view spoken;
    bool following;
    // Expected twice: as the one sentence the phone hears and as the title of the notification.
    std::string phoneHears;
};

void PrintTo(const FollowPhraseCase& c, std::ostream* out) {
    *out << c.name;
}

class FollowPhrase : public PhoneLauncherTest, public ::testing::WithParamInterface<FollowPhraseCase> {};

// With following off, an unapproved project gets this sentence too: "status of billing" is
// answered by the switch, not by the approval.
const std::string followingOff = "Following agents is off on your Mac.";
const std::string notApproved =
    "That project isn\u2019t in your approved Ovra Mac folders yet. Approve it in the menu bar app first.";

TEST_P(FollowPhrase, IsAnsweredAndStartsNothing) {
    const auto& c = GetParam();
    ASSERT_TRUE(settings.setOn(Setting::followAgents, c.following));
    PhoneDialogue::Budget budget;
    EXPECT_EQ(said(reply(std::string(c.spoken), budget)), std::vector<std::string>{c.phoneHears});
    // One reply and one follow action spent, no launch.
    EXPECT_EQ(budget.launches, PhoneDialogue::launchesPerAnswer);
    // The single sentence takes two from the tells, while the launches stay at their full number.
    // A change in how follow phrases are charged shows here first.
    EXPECT_EQ(budget.tells, PhoneDialogue::tellsPerAnswer - 2);
    EXPECT_EQ(budget.followActions, PhoneDialogue::followActionsPerAnswer - 1);
    EXPECT_TRUE(terminal.windows.empty());
    EXPECT_TRUE(launcher.recentLaunches().empty());
    EXPECT_EQ(notifier.shown, (std::vector<testing::RecordingNotifier::Shown>{{c.phoneHears, ""}}));
}

// The fixture lists no running agent, so with following on, a phrase about web ends at "Nothing is
// running in web." and one about billing at the missing approval. With following off, the switch
// answers them all. The later cases hold the spellings that voice-to-text brings: commas, colons,
// both kinds of apostrophe and capitals.
INSTANTIATE_TEST_SUITE_P(
    Phrases, FollowPhrase,
    ::testing::Values(
        FollowPhraseCase{"StatusWhileOff", "how is web going", false, followingOff},
        FollowPhraseCase{"WhatIsDoingWhileOff", "what is codex doing in web", false, followingOff},
        FollowPhraseCase{"UnknownWhileOff", "status of billing", false, followingOff},
        // Worded as a launch too ("start"), and still not one.
        FollowPhraseCase{"TellWhileOff", "tell codex in web to start the tests", false, followingOff},
        FollowPhraseCase{"StopWhileOff", "stop codex in web", false, followingOff},
        FollowPhraseCase{"StatusNothingRunning", "status of web", true, "Nothing is running in web."},
        FollowPhraseCase{"WhatIsDoingNothingRunning", "What is Codex doing in web?", true,
                         "Nothing is running in web."},
        FollowPhraseCase{"TellNothingRunning", "tell codex in web to start the tests", true,
                         "Nothing is running in web."},
        FollowPhraseCase{"AnswerNothingRunning", "answer web yes", true, "Nothing is running in web."},
        FollowPhraseCase{"StopNothingRunning", "stop codex in web", true, "Nothing is running in web."},
        FollowPhraseCase{"StatusUnknown", "how is billing going", true, notApproved},
        FollowPhraseCase{"ReplyUnknown", "reply to billing yes", true, notApproved},
        // As voice-to-text writes them: punctuated, contracted, capitalised.
        FollowPhraseCase{"TellPunctuated", "Tell Codex in web, yes.", true, "Nothing is running in web."},
        FollowPhraseCase{"AnswerWithColon", "Answer web: yes", true, "Nothing is running in web."},
        FollowPhraseCase{"WhatsDoing", "what's codex doing in web", true, "Nothing is running in web."},
        FollowPhraseCase{"WhatsDoingCurly", "What\u2019s Codex doing in web?", true,
                         "Nothing is running in web."},
        FollowPhraseCase{"HowsGoing", "how's web going", true, "Nothing is running in web."},
        FollowPhraseCase{"IsDone", "is codex done in web", true, "Nothing is running in web."},
        FollowPhraseCase{"StopProject", "stop web", true, "Nothing is running in web."},
        FollowPhraseCase{"StopProjectWhileOff", "Stop web.", false, followingOff}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneLauncherTest, TextsThatAreNoFollowPhraseAreReadAsLaunchesWithFollowingOnOrOff) {
    for (const bool following : {false, true}) {
        ASSERT_TRUE(settings.setOn(Setting::followAgents, following));
        PhoneDialogue::Budget budget;
        // The "stop" here belongs to the task after "tell it to"; the sentence opens as a launch
        // and is taken as one.
        EXPECT_EQ(said(reply("start codex in web and tell it to stop the server", budget)),
                  (std::vector<std::string>{"status", "Started Codex in web on your Mac."}))
            << following;
        // "stop claude in web" alone would be a follow phrase; the words after it make the
        // sentence a launch. The tool named before the project is taken, so Claude Code starts and
        // not Codex.
        EXPECT_EQ(said(reply("stop claude in web and start codex", budget)),
                  (std::vector<std::string>{"status", "Started Claude Code in web on your Mac."}))
            << following;
        EXPECT_TRUE(reply("what is the weather in web", budget).empty()) << following;
        EXPECT_TRUE(reply("tell me a joke", budget).empty()) << following;
    }
    // Two sentences start something in each of the two rounds: 2 x 2 = 4.
    EXPECT_EQ(terminal.windows.size(), 4U);
}

// "continue <tool> in <project>" is a launch of that tool's own resume form, with a launch's checks
// and bounds, and the phone hears what a launch gets.
struct ResumeCase {
    std::string_view name;
    std::string_view spoken;
    std::string_view tool; // after "cd '<folder>' && "; empty: nothing starts
    std::string phoneHears;
};

void PrintTo(const ResumeCase& c, std::ostream* out) {
    *out << c.name;
}

class SpokenResume : public PhoneLauncherTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(SpokenResume, LaunchesTheToolsResumeForm) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget;
    const auto calls = said(reply(std::string(c.spoken), budget));
    // A refused resume opens no window and costs no launch, so the answer can still start
    // something else.
    if (c.tool.empty()) {
        EXPECT_EQ(calls, std::vector<std::string>{c.phoneHears});
        EXPECT_TRUE(terminal.windows.empty());
        EXPECT_EQ(budget.launches, PhoneDialogue::launchesPerAnswer);
        return;
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"status", c.phoneHears}));
    ASSERT_EQ(terminal.windows.size(), 1U);
    // The / binds tighter than the +, so the folder's path is put together first. For "continue
    // claude in web" this gives cd '<home>/web' && claude --continue.
    EXPECT_EQ(terminal.windows[0].commandLine, "cd '" + home / "web" + "' && " + std::string(c.tool));
    EXPECT_EQ(budget.launches, PhoneDialogue::launchesPerAnswer - 1);
    ASSERT_EQ(launcher.recentLaunches().size(), 1U);
}

// Each tool has its own resume command, so the table spells them out. A tool without one is told
// to the phone and not started afresh, since a new session is not what was asked for.
INSTANTIATE_TEST_SUITE_P(
    Phrases, SpokenResume,
    ::testing::Values(ResumeCase{"Claude", "continue claude in web", "claude --continue",
                                 "Started Claude Code in web on your Mac."},
                      ResumeCase{"Capitalised", "Continue Gemini in web.", "gemini --resume latest",
                                 "Started Gemini CLI in web on your Mac."},
                      ResumeCase{"OpenCode", "resume opencode in web", "opencode --continue",
                                 "Started OpenCode in web on your Mac."},
                      // The project's own tool when none is named.
                      ResumeCase{"ProjectsTool", "continue web", "codex resume --last",
                                 "Started Codex in web on your Mac."},
                      ResumeCase{"NoResumeForm", "continue antigravity in web", "",
                                 "Antigravity can\u2019t take up its last session on your Mac."},
                      ResumeCase{"Unapproved", "continue claude in billing", "", notApproved}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneLauncherTest, ResumingCountsAgainstTheLaunchesOfAnAnswer) {
    PhoneDialogue::Budget budget;
    // Emptied by hand: with no launches left, a resume gets no answer and is counted as skipped,
    // as a launch would be.
    budget.launches = 0;
    EXPECT_TRUE(reply("continue claude in web", budget).empty());
    EXPECT_EQ(budget.skippedLaunches, 1);
    EXPECT_TRUE(terminal.windows.empty());
}

// A launch into tmux is listed with its window, for the recent list to attach to.
TEST_F(PhoneLauncherTest, ARecentLaunchInTmuxKeepsItsWindow) {
    // The fake terminal reports this id for each window from here on, until it is changed.
    terminal.result.windowId = "@7";
    ASSERT_TRUE(launch(LaunchRequest::forProject(projects.projects()[0], std::nullopt, std::nullopt)));
    ASSERT_EQ(launcher.recentLaunches().size(), 1U);
    EXPECT_EQ(launcher.recentLaunches()[0].windowId, "@7");
    // Without an id from the terminal the new entry must have none either. The newest entry comes
    // first, so index 0 is now the second launch.
    terminal.result.windowId.clear();
    ASSERT_TRUE(launch(LaunchRequest::forProject(projects.projects()[0], std::nullopt, std::nullopt)));
    EXPECT_TRUE(launcher.recentLaunches()[0].windowId.isEmpty());
}

// Sent to tmux for want of a terminal emulator: the last line says where the agent is, and the
// recent line attaches to it.
TEST_F(PhoneLauncherTest, ALaunchThatFellBackToTmuxSaysSoAndCanBeAttached) {
    terminal.result.windowId = "@3";
    terminal.result.inTmuxBecause = "no terminal emulator is installed";
    ASSERT_TRUE(launch(LaunchRequest::forProject(projects.projects()[0], std::nullopt, std::nullopt)));
    // The reason follows "in tmux:" and gets its full stop here.
    EXPECT_EQ(launcher.lastLaunched(), "Started Codex in web in tmux: no terminal emulator is installed.");
    ASSERT_EQ(launcher.recentLaunches().size(), 1U);
    EXPECT_EQ(launcher.recentLaunches()[0].windowId, "@3");
}

// A phone launch's notification: its button opens the project again; a click on it attaches to
// the agent's tmux window while there is one, and starts nothing otherwise. A launch that did not
// start offers nothing.
TEST_F(PhoneLauncherTest, APhoneLaunchsNotificationAttachesOnAClickAndOpensAgainOnlyFromItsButton) {
    // An action may return before its window is open, so the event loop has to run. The count is
    // taken before the action starts; otherwise a window opened earlier could pass for the new
    // one.
    const auto opens = [&](const std::function<void()>& act) {
        const auto before = terminal.windows.size();
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.windows.size() > before; }, 5000));
        return terminal.windows.back();
    };
    // The empty id is a launch outside tmux, "@7" one in a tmux window. Only the second has
    // something to attach to.
    for (const auto& window : {"", "@7"}) {
        terminal.result.windowId = window;
        notifier.actions.clear();
        PhoneDialogue::Budget budget;
        reply("start codex in web", budget);
        ASSERT_EQ(notifier.actions.size(), 1U);
        // A copy, so that the action stays usable whatever is added to the recorder's list while
        // it runs.
        auto action = notifier.actions[0];
        EXPECT_EQ(action.label, "Open Again");
        // The first character of the id decides: "" begins with its end mark, so no click action
        // is expected; "@7" does not, so there must be one.
        ASSERT_EQ(static_cast<bool>(action.onClick), *window != '\0') << window;
        // Taken after the phone's launch: attaching must leave this number alone, and opening
        // again must raise it by one.
        const auto launches = launcher.recentLaunches().size();
        if (action.onClick) {
            EXPECT_EQ(action.clickLabel, "Attach");
            const auto attached = opens(action.onClick);
            EXPECT_EQ(attached.commandLine, "'/usr/bin/tmux' 'attach' '@7'");
            EXPECT_EQ(attached.mode, TerminalMode::window);
            EXPECT_EQ(launcher.recentLaunches().size(), launches);
        }
        ASSERT_TRUE(action.run);
        const auto again = opens(action.run);
        EXPECT_EQ(again.folder, home / "web");
        EXPECT_EQ(again.toolName, "Codex");
        // The window can be there before the launch is listed, so the list needs a wait of its
        // own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.recentLaunches().size() == launches + 1; }, 5000));
    }
    // Replaces the whole result, the window id included. The failure still brings one
    // notification, but with neither action set.
    terminal.result = TerminalOpenResult::terminalFailed("no display");
    notifier.actions.clear();
    PhoneDialogue::Budget budget;
    reply("start codex in web", budget);
    ASSERT_EQ(notifier.actions.size(), 1U);
    EXPECT_FALSE(notifier.actions[0].run);
    EXPECT_FALSE(notifier.actions[0].onClick);
}

// The notification of a phone launch on the desktop's notification service: a click attaches to
// the agent's window and starts nothing; a second agent starts only from "Open Again".
TEST_F(PhoneLauncherTest, OnANotificationServiceAClickAttachesAndOnlyTheButtonOpensAgain) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    // A service without markup but with actions; without actions it would be offered neither the
    // click nor the button.
    testing::FakeNotifications service(bus.connect(), false, true);
    ASSERT_TRUE(service.registered());
    FreedesktopNotifier desktop(bus.connect());
    // Shares the launcher and the follower with the fixture's phone and differs only in its
    // notifier, so its launches count in the same list.
    PhoneLauncher toDesktop{projects, settings, launcher, clock, &desktop, follower, requests};
    terminal.result.windowId = "@7";
    for (int spoken = 0; spoken < 2; ++spoken) {
        PhoneDialogue::Budget budget;
        QCoro::waitFor(toDesktop.replyTo("start codex in web", budget));
    }
    ASSERT_EQ(terminal.windows.size(), 2U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().size() == 2; }, 20000));
    // The list holds pairs of a key and a label: "default" is a click on the notification itself,
    // "button" is the one that opens the project again.
    EXPECT_EQ(service.shown()[0].actions, QStringList({"default", "Attach", "button", "Open Again"}));

    // A click on the first one attaches, and starts nothing.
    service.invoke(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.windows.size() == 3; }, 20000));
    EXPECT_EQ(terminal.windows[2].commandLine, "'/usr/bin/tmux' 'attach' '@7'");
    EXPECT_EQ(launcher.recentLaunches().size(), 2U);
    // "Open Again" on the second one.
    service.invoke(2, QStringLiteral("button"));
    // Windows 0 and 1 are the spoken launches, 2 is the attached terminal and 3 the launch from
    // the button. Attaching is not listed, so the recent list ends at three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.windows.size() == 4; }, 20000));
    EXPECT_EQ(terminal.windows[3].folder, home / "web");
    EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.recentLaunches().size() == 3; }, 5000));
}

// While following, a launch runs in a pane given its project, folder, tool, time and a token of its
// own, is kept in the followed launches file, and the new agent is listed at once; while not,
// nothing is kept.
TEST_F(PhoneLauncherTest, AFollowedLaunchIsKeptAndListed) {
    // What the terminal reports for the new pane; the kept entry below must hold the same pane and
    // process.
    terminal.result.windowId = "@5";
    terminal.result.paneId = "%7";
    terminal.result.panePid = 4321;
    // Off comes first on purpose: the single entry found in the file in the second round then also
    // shows that the first kept nothing.
    for (const bool following : {false, true}) {
        ASSERT_TRUE(settings.setOn(Setting::followAgents, following));
        terminal.windows.clear();
        agentWindows.calls.clear();
        PhoneDialogue::Budget budget;
        reply("start opencode in web", budget);
        ASSERT_EQ(terminal.windows.size(), 1U) << following;
        if (!following) {
            EXPECT_FALSE(terminal.windows[0].follow);
            EXPECT_TRUE(agentWindows.calls.empty());
            continue;
        }
        ASSERT_TRUE(terminal.windows[0].follow);
        // A copy, because the token differs from run to run: it is checked for its form, set aside
        // and cleared, and the other labels can then be compared as a whole.
        auto given = *terminal.windows[0].follow;
        EXPECT_EQ(given.token.size(), 32U);
        EXPECT_EQ(given.token.find_first_not_of("0123456789abcdef"), std::string::npos);
        const auto token = given.token;
        given.token.clear();
        // The time is the fixture's "now", in seconds.
        EXPECT_EQ(given, (AgentLabels{"web", home / "web", "opencode", 50'000}));
        // One listing right after the launch puts the new agent on the list without waiting for a
        // later one.
        EXPECT_EQ(agentWindows.calls, std::vector<std::string>{"list"});
        const auto kept = FollowedLaunchesFile::load(fileSystem);
        ASSERT_EQ(kept.size(), 1U);
        // The pane and the file must hold the same token, as it is what ties a kept entry to its
        // pane.
        EXPECT_EQ(kept[0].labels.token, token);
        EXPECT_EQ(kept[0].paneId, "%7");
        EXPECT_EQ(kept[0].panePid, 4321);
        // Without a task OpenCode opens its own interface, which reads the terminal.
        EXPECT_TRUE(kept[0].takesAnswers);
    }
    // Without tmux the stored switch counts as off.
    agentWindows.available = false;
    terminal.windows.clear();
    PhoneDialogue::Budget budget;
    reply("start opencode in web", budget);
    ASSERT_EQ(terminal.windows.size(), 1U);
    EXPECT_FALSE(terminal.windows[0].follow);
}

// Following, with Claude Code and Codex running in web, each speaking for itself: what the phone
// says to their requests goes back through each one's own hook, never as keys.
constexpr auto claudeLaunch = "0123456789abcdef0123456789abcdef";
// Differs from Claude Code's launch, so the hub and the follower can tell the two agents of the
// one project apart.
constexpr auto codexLaunch = "fedcba9876543210fedcba9876543210";

// Builds what a hook is given on its input. Only a permission request carries a tool and a
// command; for another event the command is left out. The values are joined in without escaping,
// so they must hold no quotes or backslashes.
std::string hookEvent(std::string_view event, std::string_view command = "npm test") {
    std::string json = R"({"session_id":"s1","cwd":"/w","hook_event_name":")" + std::string(event) + R"(")";
    if (event == "PermissionRequest")
        json += R"(,"tool_name":"Bash","tool_input":{"command":")" + std::string(command) + R"("})";
    return json + "}";
}

class PhoneRequests : public PhoneLauncherTest {
protected:
    // The order counts: launches() is read from the agents set just above it, each is kept, the
    // hub is joined to the follower, and relist() comes last. The tokens below are issued before
    // this body runs. EXPECT is used because ASSERT returns a value-less statement, which a
    // constructor does not allow.
    PhoneRequests() {
        EXPECT_TRUE(settings.set(Setting::followAgents, "on"));
        agentWindows.agents = {agent("@1", "claude", claudeLaunch), agent("@2", "codex", codexLaunch)};
        for (const auto& launch : agentWindows.launches())
            EXPECT_TRUE(follower.keep(launch));
        // Lets the follower ask the hub whether a launch speaks for itself, so the follower needs
        // no record of its own that could disagree.
        follower.setSpeaks([this](const std::string& launch) { return hub.speaks(launch); });
        // The follower is the context of the connection, so Qt drops it when either of the two is
        // destroyed.
        QObject::connect(&hub, &AgentSignals::signalled, &follower,
                         [this](const QString& launch, const AgentSignal& signal) {
                             follower.takeSignal(launch.toStdString(), signal);
                         });
        follower.relist();
    }
    // The hub outlives what its held replies write to: they are given back while that is here.
    ~PhoneRequests() override {
        hub.forget(claudeLaunch);
        hub.forget(codexLaunch);
    }
    // The label's token is the launch id used with the hub, and by it a signal finds its agent.
    AgentWindow agent(const std::string& id, const std::string& tool, const std::string& launch) const {
        auto window = testing::FakeAgentWindows::window(id, "web", home / "web", tool, 100, 49'990);
        window.labels.token = launch;
        return window;
    }
    // The hub holds the hook's callback until the request is settled, its wait ends or the launch
    // is forgotten. Until then claudeHeard stays empty.
    void askClaude() {
        hub.takeHook(claudeToken, SupportedAgentTool::claude, "PermissionRequest",
                     hookEvent("PermissionRequest"),
                     [this](std::string output) { claudeHeard.push_back(std::move(output)); });
    }
    // Asks for "make" and not "npm test", so a sentence shows which of the two requests it means.
    void askCodex() {
        hub.takeHook(codexToken, SupportedAgentTool::codex, "PermissionRequest",
                     hookEvent("PermissionRequest", "make"),
                     [this](std::string output) { codexHeard.push_back(std::move(output)); });
    }
    // A new budget each time, so two sentences in one test count as two answers.
    std::vector<std::string> heard(const std::string& spoken) {
        PhoneDialogue::Budget budget;
        return said(reply(spoken, budget));
    }

    // The token is what the hook shows the hub, while the launch id names the agent to the rest of
    // the app. The hub belongs to the base class and so exists by now.
    std::string claudeToken = hub.issue(claudeLaunch, home / "web", SupportedAgentTool::claude);
    std::string codexToken = hub.issue(codexLaunch, home / "web", SupportedAgentTool::codex);
    // One entry for each time the hook was replied to. No entry means that the request is still
    // held, an empty one that the terminal decides.
    std::vector<std::string> claudeHeard;
    std::vector<std::string> codexHeard;
};

struct RequestCase {
    std::string_view name;
    // 1: Claude Code asks, 2: Codex asks, 3: both.
    int asking;
    std::string_view spoken;
    std::string phoneHears;
    // What each hook prints back: "allow", "deny" or nothing yet.
    std::string_view claudeGets;
    // Empty by default, so a case names it only when Codex gets a decision.
    std::string_view codexGets = "";
};

void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.name;
}

class PhoneRequestChoice : public PhoneRequests, public ::testing::WithParamInterface<RequestCase> {};

// Gives the "behavior" of the first reply, such as "allow", or nothing when no reply came or it
// was empty. A reply that is not JSON makes the parser throw, which fails the test.
std::string decision(const std::vector<std::string>& outputs) {
    // An empty reply leaves the decision to the terminal.
    if (outputs.empty() || outputs.front().empty()) return "";
    return nlohmann::json::parse(outputs.front())["hookSpecificOutput"]["decision"]["behavior"];
}

TEST_P(PhoneRequestChoice, AnswersThroughTheAgentsOwnChannel) {
    const auto& c = GetParam();
    // The two lowest bits choose who asks: 3 sets both. Claude Code asks first, and the sentences
    // for two requests name it first.
    if (c.asking & 1) askClaude();
    if (c.asking & 2) askCodex();
    EXPECT_EQ(heard(std::string(c.spoken)), std::vector<std::string>{c.phoneHears});
    // Read without waiting: the hook has its decision by the time the phone's reply is complete.
    EXPECT_EQ(decision(claudeHeard), c.claudeGets);
    EXPECT_EQ(decision(codexHeard), c.codexGets);
    // Nothing typed: the panes were only listed and looked at.
    for (const auto& call : agentWindows.calls)
        EXPECT_TRUE(call == "list" || call.starts_with("show ")) << call;
}

const std::string claudeAllowed = "Allowed Claude Code in web to run npm test.";
const std::string claudeDenied = "Told Claude Code in web not to run npm test.";

// A bare "allow" or "deny" settles a request only when a single one waits; with two, both hooks
// stay without a reply and the phone is asked to name one. Naming Codex while only Claude Code
// asks must not fall to Claude Code, and an unapproved project is refused although a request
// waits.
INSTANTIATE_TEST_SUITE_P(
    Choices, PhoneRequestChoice,
    ::testing::Values(
        RequestCase{"NoneWaiting", 0, "allow", "Nothing is asking for your permission.", ""},
        RequestCase{"OneBare", 1, "allow", claudeAllowed, "allow"},
        RequestCase{"OneYes", 1, "Yes.", claudeAllowed, "allow"},
        RequestCase{"OneGoAhead", 1, "go ahead", claudeAllowed, "allow"},
        RequestCase{"OneApproveNamed", 1, "Approve Claude in web.", claudeAllowed, "allow"},
        RequestCase{"OneProjectOnly", 1, "approve web", claudeAllowed, "allow"},
        RequestCase{"OneNo", 1, "No.", claudeDenied, "deny"},
        RequestCase{"OneDont", 1, "don\u2019t", claudeDenied, "deny"},
        RequestCase{"TellWithComma", 1, "Tell Claude in web, yes.", claudeAllowed, "allow"},
        RequestCase{"AnswerWithColon", 1, "Answer web: yes", claudeAllowed, "allow"},
        RequestCase{"AnotherToolNamed", 1, "allow codex", "Nothing is asking for your permission.", ""},
        RequestCase{
            "SeveralBare", 3, "deny",
            "2 requests are waiting: Claude Code in web asks to run npm test; Codex in web asks to run "
            "make. Say allow or deny with the tool and the project.",
            ""},
        RequestCase{"SeveralNamed", 3, "deny codex in web", "Told Codex in web not to run make.", "", "deny"},
        RequestCase{
            "UnknownPlace", 1, "allow claude in billing",
            "That project isn\u2019t in your approved Ovra Mac folders yet. Approve it in the menu bar app "
            "first.",
            ""},
        RequestCase{
            "WhatsWaiting", 3, "what's waiting",
            "Waiting for you: Claude Code in web asks to run npm test; Codex in web asks to run make.", ""},
        RequestCase{"WhatNeedsMe", 0, "What needs me?", "Nothing is waiting for you.", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A request answered at the desk, or one whose wait ran out, is gone: the phone hears so once.
TEST_F(PhoneRequests, ARequestThatWentIsSaidToHaveGone) {
    askClaude();
    // The tool has run, so the request must have been settled in the terminal; the hub drops it
    // without any word from the phone.
    hub.takeHook(claudeToken, SupportedAgentTool::claude, "PostToolUse", hookEvent("PostToolUse"),
                 [](std::string) {});
    EXPECT_EQ(heard("allow"),
              std::vector<std::string>{"Claude Code in web\u2019s request to run npm test was already "
                                       "answered on your Mac."});
    EXPECT_EQ(heard("allow"), std::vector<std::string>{"Nothing is asking for your permission."});
    // The phone's "allow" came too late and must not reach the hook as a decision.
    EXPECT_TRUE(decision(claudeHeard).empty());
}

TEST_F(PhoneRequests, ARequestWhoseWaitEndedHasTimedOut) {
    askClaude();
    // The hub's wait is shorter than the hook's own limit by the reply margin, which leaves time
    // for its empty reply to arrive.
    const auto wait =
        std::chrono::seconds(AgentSignalSettings::claudePermissionSeconds - AgentSignals::replyMarginSeconds);
    // Both clocks have to move: "now" is the time the hub reads, and expire() lets the timer of
    // this length run out.
    now += wait.count();
    clock.expire(wait);
    // The hook hears an empty reply: its terminal's own dialog decides.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !claudeHeard.empty(); }, 5000));
    // Exactly one reply, and an empty one: the hook is released without a decision, and not left
    // hanging.
    EXPECT_EQ(claudeHeard, std::vector<std::string>{""});
    EXPECT_EQ(heard("yes"),
              std::vector<std::string>{"Claude Code in web\u2019s request to run npm test has timed out."});
}

// "what's waiting" names the agents that said they wait, with the requests, oldest first.
TEST_F(PhoneRequests, WhatWaitsNamesWaitingAgentsToo) {
    // Given to the hub directly rather than through a hook. Codex only says that it waits, with no
    // command and nothing to allow, so the sentence names no command for it.
    hub.takeSignal(codexLaunch, {AgentSignal::Kind::waitingForInput,
                                 SupportedAgentTool::codex,
                                 "s2",
                                 AgentSignal::Subject::none,
                                 {},
                                 {},
                                 {},
                                 false});
    // Makes Claude Code's request the younger by five seconds, so that the order in the sentence
    // is settled by time.
    now += 5;
    askClaude();
    EXPECT_EQ(
        heard("what\u2019s waiting"),
        std::vector<std::string>{
            "Waiting for you: Codex in web is waiting for you; Claude Code in web asks to run npm test."});
    // Not following: nothing is said of the agents.
    ASSERT_TRUE(settings.setOn(Setting::followAgents, false));
    // Claude Code's request is still held at this point, yet the switch is looked at first and the
    // request is left alone.
    EXPECT_EQ(heard("allow"), std::vector<std::string>{followingOff});
}

// Following, with one agent of the project running in tmux window @4.
class LauncherAttach : public PhoneLauncherTest {
protected:
    LauncherAttach() {
        EXPECT_TRUE(settings.set(Setting::followAgents, "on"));
        agentWindows.agents = {
            testing::FakeAgentWindows::window("@4", "web", home / "web", "codex", 100, 9'990)};
        // The entries are made from the agents set above, so this must come after that assignment.
        for (const auto& launch : agentWindows.launches())
            EXPECT_TRUE(follower.keep(launch));
    }
    AttachOutcome attach() { return QCoro::waitFor(launcher.attach(projects.projects()[0])); }
};

// A terminal window attached to the newest agent's tmux window: titled as the launch was, said as
// a launch says a refusal, and none while the window is gone or following is off.
TEST_F(LauncherAttach, AttachesATerminalToTheNewestAgentWhileItsWindowIsThere) {
    const auto attached = attach();
    EXPECT_TRUE(attached);
    EXPECT_EQ(attached.sentence, "Opened a terminal on Codex in web.");
    ASSERT_EQ(terminal.windows.size(), 1U);
    EXPECT_EQ(terminal.windows[0].commandLine, "'/usr/bin/tmux' 'attach' '@4'");
    // The terminal only shows a tmux window that exists already, so it opens as a plain window
    // whatever the setting says. No agent starts, and so there are no labels to follow.
    EXPECT_EQ(terminal.windows[0].mode, TerminalMode::window);
    EXPECT_EQ(terminal.windows[0].toolName, "Codex");
    EXPECT_FALSE(terminal.windows[0].follow);

    // The same attach, now with a terminal that cannot open: its reason ends the sentence, worded
    // as for a failed launch.
    terminal.result = TerminalOpenResult::terminalFailed("no terminal emulator is installed");
    EXPECT_EQ(attach().sentence,
              "Couldn\u2019t start a terminal on this computer: no terminal emulator is installed.");

    // Gone since the last listing: not running.
    agentWindows.windowsThere = false;
    // Emptied so that the check below speaks of this attempt alone.
    terminal.windows.clear();
    const auto gone = attach();
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.sentence, "Nothing is running in web.");
    EXPECT_TRUE(terminal.windows.empty());

    ASSERT_TRUE(settings.set(Setting::followAgents, "off"));
    // The tmux window is still gone here, so this sentence rather than "Nothing is running" shows
    // that the switch is looked at first.
    EXPECT_EQ(attach().sentence, AgentFollower::offHere);
}

// A recent launch in tmux is attached to while its window is there, and opened again otherwise;
// one whose project is gone opens nothing.
TEST_F(LauncherAttach, ARecentLaunchAttachesOrOpensAgain) {
    // An entry written by hand, as if Codex had been started in project 1 in window @4, with no
    // time and no prompt.
    RecentLaunch recent{{}, "web", "Codex", {}, false, "1", "codex", "@4"};
    EXPECT_TRUE(QCoro::waitFor(launcher.reopen(recent)));
    ASSERT_EQ(terminal.windows.size(), 1U);
    EXPECT_EQ(terminal.windows[0].commandLine, "'/usr/bin/tmux' 'attach' '@4'");

    agentWindows.windowsThere = false;
    // The same entry with its window gone: the project is launched anew instead of attached to.
    EXPECT_TRUE(QCoro::waitFor(launcher.reopen(recent)));
    ASSERT_EQ(terminal.windows.size(), 2U);
    EXPECT_EQ(terminal.windows[1].folder, home / "web");
    EXPECT_TRUE(terminal.windows[1].follow);
    // Only the second call launched something. The attach before it added no entry, and the entry
    // written by hand was never in the launcher's list.
    EXPECT_EQ(launcher.recentLaunches().size(), 1U);

    // No project has this id. The name "web" still matches one, so the id alone must decide, and
    // the number of windows stays at two.
    recent.projectId = "2";
    EXPECT_FALSE(QCoro::waitFor(launcher.reopen(recent)));
    EXPECT_EQ(terminal.windows.size(), 2U);
}

} // namespace
} // namespace ovramac
