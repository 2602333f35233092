/*
 * Checks what the phone is told about launches, agents and notices, and the calls that carry it.
 * An Answer holds the calls to send, the sentence said and an optional prompt, and a Budget passed
 * by reference limits how much may be said. Most tests are tables that compare the full answer and
 * then the full budget, so an unexpected change in either shows up. Time is a fixed number, and
 * the last tables cover calls that are built without spending a reply.
 */
#include "ovramac/core.h"

#include <gtest/gtest.h>

#include <functional>

namespace ovramac {
namespace {

using Answer = PhoneDialogue::Answer;
using Call = PhoneDialogue::Call;

// The second value is the name used in the sentences. The other project has a space in its name,
// which shows that names are said as they are.
const ApprovedProject web{"1", "web", "/Users/me/web", "claude"};
const ApprovedProject myApp{"2", "My App", "/Users/me/app", "codex"};

// Written out as the server receives them, not through the builders under test.
Call tell(const std::string& sentence) {
    // The session is "Mac" for spoken sentences, whichever project they are about; the "status"
    // calls further down carry the project name there instead.
    return {"tell", {{"spoken", sentence}, {"session", "Mac"}}};
}
// Builds a full expected answer from one sentence, which appears both in the last call and in
// said. Without further arguments the answer has that one call and no prompt.
Answer told(const std::string& sentence, std::vector<Call> before = {},
            std::optional<std::string> prompt = std::nullopt) {
    // The spoken call goes after the ones in before, and since vectors compare in order, a status
    // sent after its sentence would fail.
    before.push_back(tell(sentence));
    return {std::move(before), sentence, std::move(prompt)};
}

} // namespace

// Failures show the calls as JSON.
void PrintTo(const PhoneDialogue::Call& call, std::ostream* out) {
    *out << call.tool << ' ' << call.arguments.dump();
}
// These printers stand outside the unnamed namespace because GoogleTest finds PrintTo by
// argument-dependent lookup in the namespace of the type, and that lookup does not reach into an
// unnamed one.
void PrintTo(const PhoneDialogue::Answer& answer, std::ostream* out) {
    for (const auto& call : answer.calls) {
        PrintTo(call, out);
        *out << "; ";
    }
    *out << "said: " << answer.said.value_or("(nothing)") << "; prompt: " << answer.prompt.value_or("(none)");
}
void PrintTo(const PhoneDialogue::Budget& budget, std::ostream* out) {
    *out << budget.launches << " launches, " << budget.tells << " replies left, " << budget.skippedLaunches
         << " launches skipped";
}

namespace {

// 40004 characters, used to go beyond the length at which an instruction is reported as cut.
const std::string overlong = "fix " + std::string(40000, 'x');

struct UnparsedCase {
    std::string_view name;
    std::string_view spoken;
    std::vector<ApprovedProject> projects;
    // Replies the budget still has before the call; 0 makes the expected answer empty.
    int tellsLeft;
    Answer expected;
};

class UnparsedMessage : public ::testing::TestWithParam<UnparsedCase> {};

// A message that is no command is met with silence, so ordinary talk does not get an error back.
// One worded as a launch gets the reason why it cannot be carried out.
TEST_P(UnparsedMessage, IsAnsweredOnlyWhenWordedAsALaunch) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget{PhoneDialogue::launchesPerAnswer, c.tellsLeft};
    EXPECT_EQ(PhoneDialogue::forUnparsed(c.spoken, c.projects, budget), c.expected);
    // A reply is deducted just when something was said: 4 becomes 3, while a budget of 0 stays at
    // 0 and does not go negative. The launches stay untouched, since nothing was started.
    EXPECT_EQ(budget, (PhoneDialogue::Budget{PhoneDialogue::launchesPerAnswer,
                                             c.tellsLeft - (c.expected.said ? 1 : 0)}));
}

// An empty project list has its own sentence, because telling someone to approve "that project"
// would not explain that none is approved at all.
INSTANTIATE_TEST_SUITE_P(
    Messages, UnparsedMessage,
    ::testing::Values(
        UnparsedCase{"NotACommand", "what time is it", {web}, 4, {}},
        UnparsedCase{"UnapprovedFolder",
                     "launch codex in the billing repo",
                     {web},
                     4,
                     told("That project isn\u2019t in your approved Ovra Mac folders yet. Approve it in the "
                          "menu bar app first.")},
        UnparsedCase{"NoProjectsApproved",
                     "start claude in web",
                     {},
                     4,
                     told("No project folders are approved in Ovra Mac yet. Add one in the menu bar app "
                          "first.")},
        UnparsedCase{"NoRepliesLeft", "launch codex in the billing repo", {web}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FollowCase {
    std::string_view name;
    FollowCommand command;
    // Whether following agents is turned on; when false it decides the answer before the project
    // is looked at.
    bool following;
    std::vector<ApprovedProject> projects;
    int tellsLeft;
    Answer expected;
};

class FollowAnswer : public ::testing::TestWithParam<FollowCase> {};

// forFollow is given no running agents, so for an approved project the one thing left to say is
// that nothing runs there.
TEST_P(FollowAnswer, SaysFollowingIsOffThenWhetherTheProjectIsApprovedThenWhatRuns) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget{PhoneDialogue::launchesPerAnswer, c.tellsLeft};
    EXPECT_EQ(PhoneDialogue::forFollow(c.command, c.following, c.projects, budget), c.expected);
    EXPECT_EQ(budget, (PhoneDialogue::Budget{PhoneDialogue::launchesPerAnswer,
                                             c.tellsLeft - (c.expected.said ? 1 : 0)}));
}

// Names no tool, so the question is about whatever runs in the project.
const FollowCommand statusOfWeb{FollowCommand::Kind::status, web, std::nullopt, {}};
// The missing project stands for a phrase whose project matched none of the approved ones.
const FollowCommand tellUnknown{FollowCommand::Kind::tell, std::nullopt, SupportedAgentTool::claude, {}};
const FollowCommand stopMyApp{FollowCommand::Kind::stop, myApp, SupportedAgentTool::codex, {}};

// "OffBeforeTheProject" fixes the order of the checks: its command has no approved project either,
// but the answer is that following is off. With following on, the same command gets the sentence
// about approval, in one wording when some projects are approved and another when the list is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Phrases, FollowAnswer,
    ::testing::Values(
        FollowCase{"Off", statusOfWeb, false, {web}, 4, told("Following agents is off on your Mac.")},
        FollowCase{"OffBeforeTheProject",
                   tellUnknown,
                   false,
                   {web},
                   4,
                   told("Following agents is off on your Mac.")},
        FollowCase{"NothingRunning", statusOfWeb, true, {web}, 4, told("Nothing is running in web.")},
        FollowCase{"NothingToStop", stopMyApp, true, {web, myApp}, 4, told("Nothing is running in My App.")},
        FollowCase{"UnapprovedProject",
                   tellUnknown,
                   true,
                   {web},
                   4,
                   told("That project isn\u2019t in your approved Ovra Mac folders yet. Approve it in the "
                        "menu bar app first.")},
        FollowCase{"NoProjectsApproved",
                   tellUnknown,
                   true,
                   {},
                   4,
                   told("No project folders are approved in Ovra Mac yet. Add one in the menu bar app "
                        "first.")},
        FollowCase{"NoRepliesLeft", statusOfWeb, false, {web}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixed present of the cases below. Other times are written as seconds before or after it, so
// the expected ages can be worked out from the offset.
constexpr std::int64_t now = 1'800'000'000;

// With no finishedAt the agent counts as still running. The label's tool is plain text and may
// name no known tool, which one of the cases relies on.
AgentWindow agentOf(std::string tool, std::optional<std::int64_t> finishedAt = std::nullopt) {
    // The labels name the project too; what is said names it as the approved project is named.
    return {"@3", {"labelled name", "/Users/me/web", std::move(tool), now - 3600}, finishedAt, now - 5};
}

using AgentAction = PhoneDialogue::AgentAction;

struct AgentCase {
    std::string_view name;
    // Holds the call to make instead of its arguments, so one test body can serve functions with
    // different parameters. It takes the budget by reference, since the test looks at it
    // afterwards.
    std::function<Answer(PhoneDialogue::Budget&)> answer;
    int tellsLeft;
    Answer expected;
};

class AgentAnswer : public ::testing::TestWithParam<AgentCase> {};

TEST_P(AgentAnswer, NamesTheToolAndTheApprovedProject) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget{PhoneDialogue::launchesPerAnswer, c.tellsLeft};
    // Has to run before the budget is compared, because the call is what spends the reply.
    EXPECT_EQ(c.answer(budget), c.expected);
    EXPECT_EQ(budget, (PhoneDialogue::Budget{PhoneDialogue::launchesPerAnswer,
                                             c.tellsLeft - (c.expected.said ? 1 : 0)}));
}

// The lambda owns copies of the agent and the lines: it runs when the test does, long after this
// function has returned, so references to the parameters would dangle.
AgentCase statusCase(std::string_view name, AgentWindow agent, std::string lastLines, int tellsLeft,
                     Answer expected) {
    return {name,
            [agent = std::move(agent), lastLines = std::move(lastLines)](PhoneDialogue::Budget& budget) {
                return PhoneDialogue::forAgentStatus(agent, "web", lastLines, now, budget);
            },
            tellsLeft, std::move(expected)};
}

// An empty refusal means the action went through; other text is the reason it failed and is quoted
// in the sentence. The project is passed as "My App" although the agent's labels say otherwise,
// which shows that the labels are not used for the name.
AgentCase actionCase(std::string_view name, AgentAction action, std::string refusal, int tellsLeft,
                     Answer expected) {
    return {name,
            [action, refusal = std::move(refusal)](PhoneDialogue::Budget& budget) {
                return PhoneDialogue::forAgentAction(action, agentOf("codex"), "My App", refusal, budget);
            },
            tellsLeft, std::move(expected)};
}

// Ages are whole minutes rounded down: 7 * 60 + 59 = 479 seconds is 7 minutes, 119 and 60 are 1
// minute, and 59 is "less than a minute". A finish time 30 seconds ahead gives a negative age and
// falls into that last group too. Hours are not used, so 3 * 3600 seconds is said as 180 minutes.
// Last lines are left out once the agent has finished, and a label that matches no tool exactly
// becomes "The agent" instead of being read out.
INSTANTIATE_TEST_SUITE_P(
    Sentences, AgentAnswer,
    ::testing::Values(
        statusCase("RunningWithLastLines", agentOf("claude"), "Edit main.cpp? / 1. Yes 2. No", 4,
                   told("Claude Code in web is running. Last lines: Edit main.cpp? / 1. Yes 2. No.")),
        statusCase("RunningWithNothingShown", agentOf("gemini"), "", 4,
                   told("Gemini CLI in web is running.")),
        statusCase("RunningWithNoRepliesLeft", agentOf("claude"), "working", 0, {}),
        statusCase("FinishedMinutesAgo", agentOf("claude", now - 7 * 60 - 59), "ignored", 4,
                   told("Claude Code in web finished 7 minutes ago.")),
        statusCase("FinishedOneMinuteAgo", agentOf("claude", now - 119), "", 4,
                   told("Claude Code in web finished 1 minute ago.")),
        statusCase("FinishedExactlyAMinuteAgo", agentOf("claude", now - 60), "", 4,
                   told("Claude Code in web finished 1 minute ago.")),
        statusCase("FinishedUnderAMinuteAgo", agentOf("claude", now - 59), "", 4,
                   told("Claude Code in web finished less than a minute ago.")),
        statusCase("FinishedAfterAClockSetBack", agentOf("claude", now + 30), "", 4,
                   told("Claude Code in web finished less than a minute ago.")),
        statusCase("FinishedHoursAgo", agentOf("opencode", now - 3 * 3600), "", 4,
                   told("OpenCode in web finished 180 minutes ago.")),
        statusCase("ToolLabelNamingNoTool", agentOf("claude; rm -rf ~"), "", 4,
                   told("The agent in web is running.")),
        actionCase("Told", AgentAction::tell, "", 4, told("Sent to Codex in My App.")),
        actionCase("Stopped", AgentAction::stop, "", 1, told("Interrupted Codex in My App.")),
        actionCase("TellRefused", AgentAction::tell, "can't find window: @3", 4,
                   told("Couldn\u2019t reach Codex in My App: can't find window: @3.")),
        actionCase("StopRefused", AgentAction::stop, "no server running on /tmp/tmux-1000/ovramac", 4,
                   told("Couldn\u2019t reach Codex in My App: no server running on /tmp/tmux-1000/ovramac.")),
        actionCase("ToldWithNoRepliesLeft", AgentAction::tell, "", 0, {}),
        AgentCase{
            "NothingRunning",
            [](PhoneDialogue::Budget& budget) { return PhoneDialogue::forNothingRunning("My App", budget); },
            4, told("Nothing is running in My App.")},
        AgentCase{
            "NothingRunningWithNoRepliesLeft",
            [](PhoneDialogue::Budget& budget) { return PhoneDialogue::forNothingRunning("web", budget); },
            0,
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Moves the last output back by the given seconds and leaves the agent unfinished, so the silence
// can be measured against now.
AgentWindow quietAgent(std::int64_t seconds) {
    auto agent = agentOf("codex");
    agent.lastOutputAt = now - seconds;
    return agent;
}

struct NoticeCase {
    std::string_view name;
    AgentNotice notice;
    int tellsLeft;
    // Just the sentence, because a notice results in a single call and not in a full answer; empty
    // when nothing may be sent.
    std::optional<std::string> expected;
};

class NoticeCall : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeCall, IsOneMoreReplyOfTheBudget) {
    const auto& c = GetParam();
    // No launches are left and one was skipped. Neither holds a notice back, and both must come
    // out unchanged.
    PhoneDialogue::Budget budget{0, c.tellsLeft, 1};
    const auto call = PhoneDialogue::forNotice(c.notice, "web", now, budget);
    // The explicit optional gives both branches of the conditional a common type; a bare Call and
    // nullopt have none.
    EXPECT_EQ(call, c.expected ? std::optional<Call>(tell(*c.expected)) : std::nullopt);
    EXPECT_EQ(budget, (PhoneDialogue::Budget{0, c.tellsLeft - (c.expected ? 1 : 0), 1}));
    // spokenFor takes no budget, so its text can be compared only where a sentence is expected. It
    // has to match what the call carries, or the two ways of wording a notice would drift apart.
    if (c.expected) {
        EXPECT_EQ(PhoneDialogue::spokenFor(c.notice, "web", now), *c.expected);
    }
}

// The length of the silence is rounded down to minutes as well: 61 seconds is 1 minute, and 185
// seconds is 3 minutes with the plural.
INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeCall,
    ::testing::Values(
        NoticeCase{"Finished",
                   {AgentNotice::Kind::finished, agentOf("claude", now)},
                   4,
                   "Claude Code in web finished."},
        // A pane's silence is never said as waiting: only the agent itself can say that.
        NoticeCase{"Quiet",
                   {AgentNotice::Kind::waiting, quietAgent(61)},
                   1,
                   "Codex in web has been quiet for 1 minute."},
        NoticeCase{"QuietLonger",
                   {AgentNotice::Kind::waiting, quietAgent(185)},
                   1,
                   "Codex in web has been quiet for 3 minutes."},
        NoticeCase{"NoRepliesLeft", {AgentNotice::Kind::finished, agentOf("claude", now)}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

using Kind = LaunchOutcome::Kind;

// The outcome holds the kind, then the launch with its tool, project and optional instruction, and
// last the detail text, which the failed terminal and tmux cases quote.
struct LaunchCase {
    std::string_view name;
    LaunchOutcome outcome;
    int tellsLeft;
    Answer expected;
};

// An instruction comes back as the prompt when the launch started and could be announced. It is
// dropped on failure, and also when no replies are left, although the status call is still sent
// then. The overlong one is returned at full length, so the shortening its sentence speaks of does
// not happen in forLaunch. A tool label that matches nothing is announced as Claude Code here,
// unlike the "The agent" used for running agents.
class LaunchAnswer : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchAnswer, IsToldInTheCallsOfToday) {
    const auto& c = GetParam();
    // Starts with no launches left and two skipped: a launch that has already happened is still
    // reported, and the skipped count must survive for the closing line.
    PhoneDialogue::Budget budget{0, c.tellsLeft, 2};
    EXPECT_EQ(PhoneDialogue::forLaunch(c.outcome, budget), c.expected);
    // Only the replies are spent here: launches are counted where they are taken.
    EXPECT_EQ(budget, (PhoneDialogue::Budget{0, c.tellsLeft - (c.expected.said ? 1 : 0), 2}));
}

// Here the session is the project's name and not "Mac", so the status belongs to the agent that is
// starting.
const Call startingClaudeInWeb{"status", {{"doing", "starting Claude Code"}, {"session", "web"}}};

// Only a launch that started sends "status"; each failure says its own sentence and nothing else.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LaunchAnswer,
    ::testing::Values(
        LaunchCase{"Started",
                   {Kind::started, {"claude", web, std::nullopt}, {}},
                   4,
                   told("Started Claude Code in web on your Mac.", {startingClaudeInWeb})},
        LaunchCase{"StartedWithAnInstruction",
                   {Kind::started, {"codex", myApp, "fix the tests"}, {}},
                   1,
                   told("Started Codex in My App on your Mac.",
                        {{"status", {{"doing", "starting Codex"}, {"session", "My App"}}}}, "fix the tests")},
        LaunchCase{"StartedWithAnOverlongInstruction",
                   {Kind::started, {"claude", web, overlong}, {}},
                   4,
                   told("Started Claude Code in web on your Mac. Your instruction was too long, so only its "
                        "beginning was passed on.",
                        {startingClaudeInWeb}, overlong)},
        LaunchCase{"StartedWithNoRepliesLeft",
                   {Kind::started, {"claude", web, "fix the tests"}, {}},
                   0,
                   {{startingClaudeInWeb}, std::nullopt, std::nullopt}},
        LaunchCase{"StartedNamesTheToolThatStarts",
                   {Kind::started, {"claude; touch x", web, std::nullopt}, {}},
                   4,
                   told("Started Claude Code in web on your Mac.", {startingClaudeInWeb})},
        LaunchCase{"FolderGone",
                   {Kind::folderGone, {"claude", web, "fix the tests"}, {}},
                   4,
                   told("Couldn\u2019t open web on your Mac. Check that the folder still exists.")},
        LaunchCase{
            "FolderGoneWithNoRepliesLeft", {Kind::folderGone, {"claude", web, std::nullopt}, {}}, 0, {}},
        LaunchCase{"ToolMissing",
                   {Kind::toolMissing, {"opencode", web, "fix the tests"}, {}},
                   4,
                   told("OpenCode isn\u2019t installed on your Mac.")},
        LaunchCase{
            "TerminalFailed",
            {Kind::terminalFailed, {"claude", web, "fix the tests"}, "Resource temporarily unavailable"},
            4,
            told("Couldn\u2019t start a terminal on your Mac: Resource temporarily unavailable.")},
        LaunchCase{"TmuxRefused",
                   {Kind::tmuxRefused, {"claude", web, "fix the tests"}, "command too long"},
                   4,
                   told("Couldn\u2019t start tmux on your Mac: command too long.")},
        LaunchCase{"TmuxRefusedWithNoRepliesLeft",
                   {Kind::tmuxRefused, {"claude", web, std::nullopt}, "command too long"},
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SkippedCase {
    std::string_view name;
    // Launches that were asked for but not started because a limit was reached.
    int skipped;
    std::optional<Call> expected;
};

class SkippedLaunches : public ::testing::TestWithParam<SkippedCase> {};

// The sentence gives the total once, so 997 skipped launches still make a single call.
TEST_P(SkippedLaunches, AreCountedInOneLastLine) {
    // With no replies left the line is still expected: it does not count against the replies, and
    // the const budget could not be charged for it anyway.
    const PhoneDialogue::Budget budget{0, 0, GetParam().skipped};
    EXPECT_EQ(PhoneDialogue::afterAnswer(budget), GetParam().expected);
}

// Covers none, the singular and the plural. The two limits are part of the literal text, so a
// change to either in the sentence has to be made here as well.
INSTANTIATE_TEST_SUITE_P(
    Counts, SkippedLaunches,
    ::testing::Values(
        SkippedCase{"None", 0, std::nullopt},
        SkippedCase{"One", 1,
                    tell("Skipped 1 launch: Ovra Mac starts at most 3 per message and 10 per minute.")},
        SkippedCase{"Many", 997,
                    tell("Skipped 997 launches: Ovra Mac starts at most 3 per message and 10 per minute.")}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a call from a builder with one written out by hand, so a mistake in a builder cannot hide
// in the expected value.
struct WireCase {
    std::string_view name;
    Call built;
    Call expected;
};

class WireCalls : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireCalls, NameThisComputersSession) {
    EXPECT_EQ(GetParam().built, GetParam().expected);
}

// The wait is a JSON number, so sending it as the text "15" would fail. The pause notice is an
// ordinary spoken call, but its builder takes no budget.
INSTANTIATE_TEST_SUITE_P(
    Calls, WireCalls,
    ::testing::Values(
        WireCase{"Presence", PhoneDialogue::presence(), {"presence", {{"session", "Mac"}}}},
        WireCase{"Listen", PhoneDialogue::listen(), {"listen", {{"wait_seconds", 15}, {"session", "Mac"}}}},
        WireCase{"Pause", PhoneDialogue::pauseNotice(), tell("Paused all agents from your Mac menu bar.")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
