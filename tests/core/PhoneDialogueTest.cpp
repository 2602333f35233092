/*
 * Tests what the phone is told and what that costs. PhoneDialogue takes a message, a follow
 * command or a launch outcome and returns an Answer: the calls to send, the sentence said and an
 * instruction to pass on. A Budget goes through the same functions and loses one reply for each
 * sentence said; with none left nothing is said. The expected calls are built by tell and told,
 * and the cases compare whole answers, so an extra or missing call fails too.
 */
#include "ovramac/core.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using Answer = PhoneDialogue::Answer;
using Call = PhoneDialogue::Call;

const ApprovedProject web{"1", "web", "/Users/me/web", "claude"};
const ApprovedProject myApp{"2", "My App", "/Users/me/app", "codex"};

// Written out as the server receives them, not through the builders under test.
Call tell(const std::string& sentence) {
    return {"tell", {{"spoken", sentence}, {"session", "Mac"}}};
}
// Puts the reply after the calls in before, which is the order in which they must be sent. The
// sentence appears twice in the result, in the last call and in said.
Answer told(const std::string& sentence, std::vector<Call> before = {},
            std::optional<std::string> prompt = std::nullopt) {
    before.push_back(tell(sentence));
    return {std::move(before), sentence, std::move(prompt)};
}

} // namespace

// Failures show the calls as JSON.
void PrintTo(const PhoneDialogue::Call& call, std::ostream* out) {
    *out << call.tool << ' ' << call.arguments.dump();
}
// Sits outside the unnamed namespace, like the overloads around it, because GoogleTest finds
// PrintTo by the argument's own namespace and would not look into an unnamed one.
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

// 40,004 characters, long enough to get the sentence about a shortened instruction.
const std::string overlong = "fix " + std::string(40000, 'x');

// expected is an empty Answer when the message gets no reply.
struct UnparsedCase {
    std::string_view name;
    std::string_view spoken;
    std::vector<ApprovedProject> projects;
    int tellsLeft;
    Answer expected;
};

class UnparsedMessage : public ::testing::TestWithParam<UnparsedCase> {};

// The reply count drops by one exactly when something was said: 4 becomes 3 for the unapproved
// folder, and 0 stays 0 and does not go negative. The launches left are not touched.
TEST_P(UnparsedMessage, IsAnsweredOnlyWhenWordedAsALaunch) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget{PhoneDialogue::launchesPerAnswer, c.tellsLeft};
    EXPECT_EQ(PhoneDialogue::forUnparsed(c.spoken, c.projects, budget), c.expected);
    EXPECT_EQ(budget, (PhoneDialogue::Budget{PhoneDialogue::launchesPerAnswer,
                                             c.tellsLeft - (c.expected.said ? 1 : 0)}));
}

// The same kind of launch wording gets two different sentences: with an empty project list the
// user is told to add a folder, otherwise that this one is not approved. With no replies left even
// a launch request gives an empty answer.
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
    bool following;
    std::vector<ApprovedProject> projects;
    int tellsLeft;
    Answer expected;
};

class FollowAnswer : public ::testing::TestWithParam<FollowCase> {};

// The checks have an order: with following off, a command without a known project still hears that
// following is off, not that the project is unapproved.
TEST_P(FollowAnswer, SaysFollowingIsOffThenWhetherTheProjectIsApprovedThenWhatRuns) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget{PhoneDialogue::launchesPerAnswer, c.tellsLeft};
    EXPECT_EQ(PhoneDialogue::forFollow(c.command, c.following, c.projects, budget), c.expected);
    EXPECT_EQ(budget, (PhoneDialogue::Budget{PhoneDialogue::launchesPerAnswer,
                                             c.tellsLeft - (c.expected.said ? 1 : 0)}));
}

const FollowCommand statusOfWeb{FollowCommand::Kind::status, web, std::nullopt, {}};
// Has no project, which stands for a phrase that matched no approved folder. With web approved it
// gets the sentence about approving it; with an empty list it gets the one about adding a folder.
const FollowCommand tellUnknown{FollowCommand::Kind::tell, std::nullopt, SupportedAgentTool::claude, {}};
const FollowCommand stopMyApp{FollowCommand::Kind::stop, myApp, SupportedAgentTool::codex, {}};

// The reply uses the name of the command's own project: a stop for My App speaks of My App
// although web comes first in the list.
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

using Kind = LaunchOutcome::Kind;

// For a launch that started, expected also carries the instruction that has to reach the agent;
// failures expect no instruction, even where the request had one.
struct LaunchCase {
    std::string_view name;
    LaunchOutcome outcome;
    int tellsLeft;
    Answer expected;
};

class LaunchAnswer : public ::testing::TestWithParam<LaunchCase> {};

// Starts with no launches left and 2 skipped, so the final comparison would catch forLaunch
// changing either number.
TEST_P(LaunchAnswer, IsToldInTheCallsOfToday) {
    const auto& c = GetParam();
    PhoneDialogue::Budget budget{0, c.tellsLeft, 2};
    EXPECT_EQ(PhoneDialogue::forLaunch(c.outcome, budget), c.expected);
    // Only the replies are spent here: launches are counted where they are taken.
    EXPECT_EQ(budget, (PhoneDialogue::Budget{0, c.tellsLeft - (c.expected.said ? 1 : 0), 2}));
}

// The session here is the project's name, unlike the replies, which go out under "Mac".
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

// expected is empty when nothing was skipped, so that no line is sent at all.
struct SkippedCase {
    std::string_view name;
    int skipped;
    std::optional<Call> expected;
};

class SkippedLaunches : public ::testing::TestWithParam<SkippedCase> {};

// The budget has no replies left in any case, yet the line is still expected: it is not paid for
// from the replies.
TEST_P(SkippedLaunches, AreCountedInOneLastLine) {
    const PhoneDialogue::Budget budget{0, 0, GetParam().skipped};
    EXPECT_EQ(PhoneDialogue::afterAnswer(budget), GetParam().expected);
}

// One and 997 are both here because the noun changes between "launch" and "launches". The limits
// in the text are part of the sentence and have to be changed along with it.
INSTANTIATE_TEST_SUITE_P(
    Counts, SkippedLaunches,
    ::testing::Values(
        SkippedCase{"None", 0, std::nullopt},
        SkippedCase{"One", 1,
                    tell("Skipped 1 launch: Ovra Mac starts at most 3 per message and 10 per minute.")},
        SkippedCase{"Many", 997,
                    tell("Skipped 997 launches: Ovra Mac starts at most 3 per message and 10 per minute.")}),
    [](const auto& info) { return std::string(info.param.name); });

// built comes from the functions under test, expected is spelled out by hand, so a renamed
// argument or a changed session shows as a difference.
struct WireCase {
    std::string_view name;
    Call built;
    Call expected;
};

class WireCalls : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireCalls, NameThisComputersSession) {
    EXPECT_EQ(GetParam().built, GetParam().expected);
}

// wait_seconds is expected as a number, not as text. The pause notice has the same shape as an
// ordinary reply, which is why tell can build it.
INSTANTIATE_TEST_SUITE_P(
    Calls, WireCalls,
    ::testing::Values(
        WireCase{"Presence", PhoneDialogue::presence(), {"presence", {{"session", "Mac"}}}},
        WireCase{"Listen", PhoneDialogue::listen(), {"listen", {{"wait_seconds", 15}, {"session", "Mac"}}}},
        WireCase{"Pause", PhoneDialogue::pauseNotice(), tell("Paused all agents from your Mac menu bar.")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
