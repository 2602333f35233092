// What the phone hears of the agents' own signals and of its answers to their requests.

#include "ovramac/PhoneDialogue.h"

#include "fixtures/Printers.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using Kind = AgentSignal::Kind;
using Subject = AgentSignal::Subject;
using Tool = SupportedAgentTool;

// Session and request id are fixed because the sentences do not depend on them. answerable
// defaults to true even for kinds that ask nothing, such as finished; those sentences still get no
// "Say allow or deny".
AgentSignal signalOf(Kind kind, Subject subject = Subject::none, std::string text = {},
                     std::string toolName = {}, bool answerable = true, Tool tool = Tool::claude) {
    return {kind, tool, "s1", subject, std::move(text), std::move(toolName), {}, answerable};
}

struct SentenceCase {
    std::string_view name;
    AgentSignal signal;
    std::string expected;
};

class PhoneDialogueSignal : public ::testing::TestWithParam<SentenceCase> {};

// The project name is passed beside the signal, which does not carry it. A signal that is not to
// be told gives an empty string, so a caller has to check for that before speaking.
TEST_P(PhoneDialogueSignal, IsSaidInTheSystemsOwnWords) {
    EXPECT_EQ(PhoneDialogue::spokenFor(GetParam().signal, "web"), GetParam().expected);
}

// For a permission request the subject picks the verb: a command is "run", a path is "edit" for
// the Edit tool but "use Read on" for Read, a tool is "use", and no subject leaves "asks for
// permission". The answerable flag then picks the ending, either the words to say back or a
// pointer to the Mac. Finished and failed signals add their text after a colon, or end at once
// when it is empty.
INSTANTIATE_TEST_SUITE_P(
    Signals, PhoneDialogueSignal,
    ::testing::Values(
        SentenceCase{"Finished", signalOf(Kind::finished, Subject::none, "All tests pass"),
                     "Claude Code in web finished: All tests pass."},
        // The agent's own full stop, question or exclamation ends the sentence: no second stop.
        SentenceCase{"FinishedWithItsOwnStop", signalOf(Kind::finished, Subject::none, "Ran it."),
                     "Claude Code in web finished: Ran it."},
        SentenceCase{"FinishedWithAQuestion", signalOf(Kind::finished, Subject::none, "Shall I push?"),
                     "Claude Code in web finished: Shall I push?"},
        SentenceCase{"FinishedWithoutMessage", signalOf(Kind::finished), "Claude Code in web finished."},
        SentenceCase{"AsksToRun", signalOf(Kind::asksPermission, Subject::command, "npm test", "Bash"),
                     "Claude Code in web asks to run npm test. Say allow or deny."},
        SentenceCase{"AsksToEdit", signalOf(Kind::asksPermission, Subject::path, "src/app.ts", "Edit"),
                     "Claude Code in web asks to edit src/app.ts. Say allow or deny."},
        SentenceCase{"AsksToRead", signalOf(Kind::asksPermission, Subject::path, "/etc/hosts", "Read"),
                     "Claude Code in web asks to use Read on /etc/hosts. Say allow or deny."},
        SentenceCase{"AsksToUseATool", signalOf(Kind::asksPermission, Subject::tool, "WebFetch", "WebFetch"),
                     "Claude Code in web asks to use WebFetch. Say allow or deny."},
        // Gemini CLI takes no answer from its hooks: its own dialog decides.
        SentenceCase{
            "ObservedOnly",
            signalOf(Kind::asksPermission, Subject::command, "npm test", "Shell", false, Tool::gemini),
            "Gemini CLI in web asks to run npm test. Answer it on your Mac."},
        SentenceCase{"DialogOnly", signalOf(Kind::asksPermission, Subject::none, "", "", false),
                     "Claude Code in web asks for permission. Answer it on your Mac."},
        SentenceCase{"Waiting", signalOf(Kind::waitingForInput), "Claude Code in web is waiting for you."},
        SentenceCase{"Failed", signalOf(Kind::failed, Subject::none, "rate limit"),
                     "Claude Code in web stopped: rate limit."},
        SentenceCase{"FailedWithItsOwnStop",
                     signalOf(Kind::failed, Subject::none, "Credit balance is too low!"),
                     "Claude Code in web stopped: Credit balance is too low!"},
        SentenceCase{"FailedWithoutReason", signalOf(Kind::failed), "Claude Code in web stopped."},
        SentenceCase{"MovedOnIsNotTold", signalOf(Kind::movedOn), ""},
        SentenceCase{"EndedIsNotTold", signalOf(Kind::sessionEnded), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unwraps the spoken sentence so that the tests below compare words and leave the calls aside. It
// is empty when the budget has no replies left.
std::optional<std::string> said(const PhoneDialogue::Answer& answer) {
    return answer.said;
}

// Shared by the tests below as the typical answerable request; its command reappears in the
// expected sentences as "run npm test".
const auto npmTest = signalOf(Kind::asksPermission, Subject::command, "npm test", "Bash");

TEST(PhoneDialogueRequests, AnAnswerSaysWhatWasDecided) {
    // One budget runs through the whole test on purpose. The four answers that follow spend one
    // reply apiece, which takes a fresh budget from 4 to 0.
    PhoneDialogue::Budget budget;
    EXPECT_EQ(said(PhoneDialogue::forRequestAnswered(npmTest, "web", true, budget)),
              "Allowed Claude Code in web to run npm test.");
    EXPECT_EQ(said(PhoneDialogue::forRequestAnswered(npmTest, "web", false, budget)),
              "Told Claude Code in web not to run npm test.");
    // RequestGone says why the request can no longer be answered; this reason covers a decision
    // already made at the computer.
    EXPECT_EQ(said(PhoneDialogue::forRequestGone(PhoneDialogue::RequestGone::answeredOnTheMac, npmTest, "web",
                                                 budget)),
              "Claude Code in web\u2019s request to run npm test was already answered on your Mac.");
    EXPECT_EQ(said(PhoneDialogue::forNoRequest(budget)), "Nothing is asking for your permission.");
    EXPECT_EQ(budget.tells, 0);
    // The fifth answer finds no reply left and says nothing. The count is checked before this
    // call, as the budget is shared.
    EXPECT_EQ(said(PhoneDialogue::forNoRequest(budget)), std::nullopt) << "past the answer's replies";
}

// No times are passed in, so the sentence follows the order of the vector and the caller has to
// supply it oldest first.
TEST(PhoneDialogueRequests, WhatWaitsIsListedOldestFirst) {
    PhoneDialogue::Budget budget;
    EXPECT_EQ(said(PhoneDialogue::forWaiting({}, budget)), "Nothing is waiting for you.");
    // Mixes a permission request with an agent that waits for input, since the list of what waits
    // can hold both.
    const std::vector<PhoneDialogue::Waiting> waiting{
        {npmTest, "web"},
        {signalOf(Kind::waitingForInput, Subject::none, {}, {}, false, Tool::codex), "My App"}};
    // The entries are joined by semicolons and drop the "Say allow or deny" ending that a single
    // request has when spoken.
    EXPECT_EQ(
        said(PhoneDialogue::forWaiting(waiting, budget)),
        "Waiting for you: Claude Code in web asks to run npm test; Codex in My App is waiting for you.");
    // Both entries are answerable requests here, because this question is about which one an allow
    // or deny was meant for.
    const std::vector<PhoneDialogue::Waiting> requests{
        {npmTest, "web"},
        {signalOf(Kind::asksPermission, Subject::command, "make", "exec_command", true, Tool::codex),
         "My App"}};
    // The number at the start is the size of the list, and the ending says how to name one of
    // them.
    EXPECT_EQ(
        said(PhoneDialogue::forWhichRequest(requests, budget)),
        "2 requests are waiting: Claude Code in web asks to run npm test; Codex in My App asks to run make. "
        "Say allow or deny with the tool and the project.");
}

TEST(PhoneDialogueRequests, ANamedToolThatDoesNotRunThereHearsWhichDoes) {
    PhoneDialogue::Budget budget;
    // The tool asked for comes first and the one that runs second; swapping them would turn the
    // sentence around.
    EXPECT_EQ(said(PhoneDialogue::forOtherToolRunning(Tool::claude, Tool::gemini, "web", budget)),
              "Claude Code isn\u2019t running in web; Gemini CLI is.");
    EXPECT_EQ(said(PhoneDialogue::forNoResume(Tool::antigravity, budget)),
              "Antigravity can\u2019t take up its last session on your Mac.");
}

// This computer shows what the phone hears, but only the phone is told what to say back.
TEST(PhoneDialogueSignals, TheDesktopShowsARequestWithoutThePhonesWords) {
    // Same signal as in the cases that end in "Say allow or deny."; the desktop text stops before
    // that ending.
    EXPECT_EQ(PhoneDialogue::shownFor(npmTest, "web"), "Claude Code in web asks to run npm test.");
    const auto finished = signalOf(Kind::finished, Subject::none, "Done.", {}, false);
    // With nothing to answer there is no ending to leave out, so both texts are the same.
    EXPECT_EQ(PhoneDialogue::shownFor(finished, "web"), PhoneDialogue::spokenFor(finished, "web"));
    PhoneDialogue::Budget budget;
    EXPECT_FALSE(
        PhoneDialogue::forAgentSaid(signalOf(Kind::movedOn, Subject::none, {}, {}, false), "web", budget));
    // A signal that is not told must not cost a reply either, so the budget still equals a fresh
    // one.
    EXPECT_EQ(budget, PhoneDialogue::Budget{});
}

} // namespace
} // namespace ovramac
