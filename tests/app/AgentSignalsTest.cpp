/*
 * Sends hook events and channel signals into an AgentSignals hub and checks what each caller is
 * replied, how often, and which permission requests stay waiting. The fixture owns everything the
 * hub depends on: the time, whether the phone is live, the random bytes and the timer, so nothing
 * here really waits. A test issues a token for a launch, passes it to takeHook with an event, then
 * reads the collected replies, the Qt signals, waiting() and latest(). The thread through the
 * tests is that a hook is replied exactly once, whether its request is answered, withdrawn, timed
 * out or refused.
 */
#include "ovramac/app/AgentSignals.h"

#include "ovramac/AgentSignalSettings.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {
namespace {

// Timers that fire only when the test says so; the time is the test's.
class HeldClock final : public LoopClock {
public:
    // Keeps the timer's address and the wait asked for, but never starts the timer, so no event
    // loop can fire it behind the test's back. The override is const, hence the mutable fields.
    void start(QTimer& timer, std::chrono::milliseconds duration) const override {
        armed = &timer;
        lastWait = duration;
    }
    // Fires the timer last started, as it would after its wait.
    void fire() const {
        // The timeout signal is private to QTimer, so it is raised by name through the
        // meta-object. With a direct connection the connected slots have run by the time fire
        // returns, and the test can check their effect on the next line.
        if (armed) QMetaObject::invokeMethod(armed, "timeout", Qt::DirectConnection);
    }
    // Not owned: the timer must still exist when fire is called. Null until something starts a
    // timer, and then fire does nothing.
    mutable QTimer* armed = nullptr;
    mutable std::chrono::milliseconds lastWait{0};
};

// The counter is static and goes on from call to call, so successive tokens differ: a call for 4
// bytes gives 0, 1, 2, 3 and the next begins at 4, wrapping after 255. What a token holds
// therefore depends on the calls before it, and no test may expect a fixed one.
std::vector<std::uint8_t> counting(std::size_t count) {
    static std::uint8_t next = 0;
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = next++;
    return bytes;
}

constexpr auto launchA = "0123456789abcdef0123456789abcdef";
constexpr auto launchB = "fedcba9876543210fedcba9876543210";

// Leaves the JSON object open until the return adds the closing brace, so each optional part
// starts with its own comma. The event and session go in unescaped and must hold no quotes or
// backslashes. Events other than the two below carry the shared fields alone.
std::string claudeEvent(std::string_view event, std::string_view session = "s1") {
    std::string json = R"({"session_id":")" + std::string(session) + R"(","hook_event_name":")" +
                       std::string(event) + R"(","cwd":"/home/u/web")";
    if (event == "PermissionRequest")
        json += R"(,"tool_name":"Bash","tool_input":{"command":"npm test","description":"Run the tests"})";
    if (event == "Stop") json += R"(,"last_assistant_message":"All tests pass.")";
    return json + "}";
}

// What a hook was told, and how often.
struct Replies {
    std::vector<std::string> outputs;
    // The callback points back at this object, so it must stay where it is, and alive, for as long
    // as a hook may still be replied to.
    AgentSignals::HookReply to() {
        return [this](std::string output) { outputs.push_back(std::move(output)); };
    }
};

class AgentSignalsTest : public ::testing::Test {
protected:
    // In seconds. The hub reads it through a lambda on each look at the time, so a test moves time
    // on by adding to it.
    std::int64_t now = 1'800'000'000;
    bool phoneLive = true;
    HeldClock clock;
    // Before the hub, which replies to what it still holds as it goes.
    Replies asked;
    // Members go in reverse order, so these outlive the hub. A test that ends with a request still
    // held must collect its replies here and not in a local, which would be gone before the hub
    // replies.
    Replies told;
    // Optional so that a test can destroy the hub early with reset and see what that replies.
    std::optional<AgentSignals> hub{std::in_place, &counting, clock, [this] { return now; },
                                    [this] { return phoneLive; }};
    std::string tokenA = hub->issue(launchA, "/home/u/web", SupportedAgentTool::claude);

    // A Claude Code permission request of launch A, held: its id.
    std::uint64_t ask(Replies& replies, std::string_view session = "s1") {
        hub->takeHook(tokenA, SupportedAgentTool::claude, "PermissionRequest",
                      claudeEvent("PermissionRequest", session), replies.to());
        // Takes the id from the back of the list, where the newest request stands, and gives 0
        // when nothing is held. A caller that needs the request held should check for 0 first.
        return hub->waiting().empty() ? 0 : hub->waiting().back().id;
    }
};

// Two characters per random byte, and a different token for each launch.
TEST_F(AgentSignalsTest, IssuesALongTokenPerLaunchAndNoneWithoutRandomBytes) {
    EXPECT_EQ(tokenA.size(), 2 * HookTokens::randomBytes);
    EXPECT_NE(hub->issue(launchB, "/home/u/api", SupportedAgentTool::codex), tokenA);
    EXPECT_TRUE(hub->speaks(launchA));

    // This source gives 3 bytes however many are asked for. A short read must yield an empty token
    // and leave the launch unregistered, not a token that is easier to guess.
    AgentSignals noRandom([](std::size_t) { return std::vector<std::uint8_t>(3); }, clock);
    EXPECT_EQ(noRandom.issue(launchA, "/home/u/web", SupportedAgentTool::claude), "");
    EXPECT_FALSE(noRandom.speaks(launchA));
}

// What is wrong with the token a hook presents; everything else about the call is in order.
struct RefusedCase {
    const char* name;
    enum class Token { none, forgottenLaunch, madeUp, otherTool } token;
};

class RefusedHookTest : public AgentSignalsTest, public ::testing::WithParamInterface<RefusedCase> {};

// Whatever the reason for refusing, the hook gets one empty reply at once, so the agent is not
// left waiting, and neither a signal nor a held request comes of it.
TEST_P(RefusedHookTest, RepliesEmptyAtOnceAndSaysNothing) {
    auto token = tokenA;
    auto tool = SupportedAgentTool::claude;
    switch (GetParam().token) {
    case RefusedCase::Token::none:
        token.clear();
        break;
    case RefusedCase::Token::forgottenLaunch:
        // Issued first and then forgotten, so it was a valid token until its launch ended.
        token = hub->issue(launchB, "/home/u/api", SupportedAgentTool::claude);
        hub->forget(launchB);
        break;
    case RefusedCase::Token::madeUp:
        // Changes the last character to another one and keeps the length, so a check of the length
        // alone would not catch it.
        token.back() = token.back() == '0' ? '1' : '0';
        break;
    case RefusedCase::Token::otherTool:
        // The token is still launch A's valid one, but it was issued for Claude and is now
        // presented as Codex's.
        tool = SupportedAgentTool::codex;
        break;
    }
    QSignalSpy said(&*hub, &AgentSignals::signalled);
    Replies replies;
    hub->takeHook(token, tool, "PermissionRequest", claudeEvent("PermissionRequest"), replies.to());
    EXPECT_EQ(replies.outputs, std::vector<std::string>{""});
    EXPECT_EQ(said.count(), 0);
    EXPECT_TRUE(hub->waiting().empty());
}

INSTANTIATE_TEST_SUITE_P(Tokens, RefusedHookTest,
                         ::testing::Values(RefusedCase{"none", RefusedCase::Token::none},
                                           RefusedCase{"ofAnEndedLaunch",
                                                       RefusedCase::Token::forgottenLaunch},
                                           RefusedCase{"madeUp", RefusedCase::Token::madeUp},
                                           RefusedCase{"ofAnotherTool", RefusedCase::Token::otherTool}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentSignalsTest, ATellingHookRepliesAtOnceAndSetsTheState) {
    QSignalSpy said(&*hub, &AgentSignals::signalled);
    Replies replies;
    hub->takeHook(tokenA, SupportedAgentTool::claude, "Stop", claudeEvent("Stop"), replies.to());
    EXPECT_EQ(replies.outputs, std::vector<std::string>{""});
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.at(0).at(0).toString().toStdString(), launchA);
    ASSERT_TRUE(hub->latest(launchA));
    EXPECT_EQ(hub->latest(launchA)->kind, AgentSignal::Kind::finished);
    EXPECT_EQ(hub->latest(launchA)->text, "All tests pass.");

    // Input that does not parse is still replied to, since a hook waits for its reply, but it
    // raises no second signal.
    hub->takeHook(tokenA, SupportedAgentTool::claude, "Stop", "not json", replies.to());
    EXPECT_EQ(replies.outputs, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(said.count(), 1);
}

TEST_F(AgentSignalsTest, APermissionRequestIsHeldAndRepliedOnceWithTheAnswer) {
    QSignalSpy changed(&*hub, &AgentSignals::requestsChanged);
    Replies replies;
    const auto id = ask(replies);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(replies.outputs.empty());
    EXPECT_EQ(changed.count(), 1);
    const auto request = hub->waiting().front();
    EXPECT_EQ(request.launch, launchA);
    EXPECT_EQ(request.projectPath, "/home/u/web");
    EXPECT_EQ(request.signal.text, "npm test");
    // The hub stops waiting replyMarginSeconds before the permission time runs out, which leaves
    // time for its reply to arrive.
    EXPECT_EQ(request.expiresAt - request.askedAt,
              AgentSignalSettings::claudePermissionSeconds - AgentSignals::replyMarginSeconds);

    EXPECT_EQ(hub->answer(id, PermissionAnswer{true}), AgentSignals::Answered::answered);
    EXPECT_EQ(replies.outputs,
              std::vector<std::string>{*PermissionAnswer{true}.hookOutput(SupportedAgentTool::claude)});
    // The first answer settles it: a later, opposite one finds the request gone, reaches no hook
    // and is not counted as a change. The two changes are the request arriving and its being
    // answered.
    EXPECT_EQ(hub->answer(id, PermissionAnswer{false}), AgentSignals::Answered::gone);
    EXPECT_TRUE(hub->waiting().empty());
    EXPECT_EQ(changed.count(), 2);
    // A hub replies to what it still holds when it goes; a request already answered must not be
    // among that.
    hub.reset();
    EXPECT_EQ(replies.outputs.size(), 1u);
}

// What happens after a request of session s1 is held, and whether that takes the request back.
struct WithdrawCase {
    const char* name;
    const char* event; // of launch A's hook; empty: the launch is forgotten
    const char* session;
    bool withdraws;
};

class WithdrawTest : public AgentSignalsTest, public ::testing::WithParamInterface<WithdrawCase> {};

// When the launch is forgotten no second hook is sent and the session goes unused. In the cases
// that withdraw nothing, the request must stay held and unreplied.
TEST_P(WithdrawTest, RepliesEmptyOnceAndTheAnswerFindsItGone) {
    const auto& c = GetParam();
    const auto id = ask(asked);
    if (std::string_view(c.event).empty())
        hub->forget(launchA);
    else
        hub->takeHook(tokenA, SupportedAgentTool::claude, c.event, claudeEvent(c.event, c.session),
                      told.to());
    if (!c.withdraws) {
        EXPECT_TRUE(asked.outputs.empty());
        EXPECT_EQ(hub->waiting().size(), 1u);
        return;
    }
    EXPECT_EQ(asked.outputs, std::vector<std::string>{""});
    // The list need not be empty: a second request of the same session replaces the first and is
    // itself waiting now.
    for (const auto& request : hub->waiting())
        EXPECT_NE(request.id, id);
    EXPECT_EQ(hub->answer(id, PermissionAnswer{true}), AgentSignals::Answered::gone);
    EXPECT_EQ(asked.outputs.size(), 1u);
}

// A request falls when its own session moves on, ends or asks again, or when its launch is
// forgotten. Another session of the same launch leaves it alone, and so does a notification, which
// comes while the dialog is still open.
INSTANTIATE_TEST_SUITE_P(Passing, WithdrawTest,
                         ::testing::Values(WithdrawCase{"answeredAtTheDesk", "PostToolUse", "s1", true},
                                           WithdrawCase{"turnFinished", "Stop", "s1", true},
                                           WithdrawCase{"sessionEnded", "SessionEnd", "s1", true},
                                           WithdrawCase{"launchForgotten", "", "s1", true},
                                           WithdrawCase{"anotherAskOfTheSession", "PermissionRequest", "s1",
                                                        true},
                                           WithdrawCase{"anotherSessionMovedOn", "PostToolUse", "s2", false},
                                           WithdrawCase{"theDialogShown", "Notification", "s1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentSignalsTest, ARequestWhoseWaitEndsIsRepliedEmptyByTheTimer) {
    Replies replies;
    const auto id = ask(replies);
    // Checked first because fire does nothing without a timer, and the early firing below would
    // then pass for no reason.
    ASSERT_NE(clock.armed, nullptr);
    EXPECT_EQ(clock.lastWait, std::chrono::seconds(AgentSignalSettings::claudePermissionSeconds -
                                                   AgentSignals::replyMarginSeconds));
    QSignalSpy changed(&*hub, &AgentSignals::requestsChanged);
    // A timer that fires early ends nothing.
    now += 10;
    clock.fire();
    EXPECT_TRUE(replies.outputs.empty());
    EXPECT_EQ(changed.count(), 0);

    // With the 10 seconds above, the time is now 10 seconds past the full permission time, and so
    // past the earlier moment at which the request expires.
    now += AgentSignalSettings::claudePermissionSeconds;
    clock.fire();
    EXPECT_EQ(replies.outputs, std::vector<std::string>{""});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(hub->answer(id, PermissionAnswer{true}), AgentSignals::Answered::gone);
    EXPECT_EQ(replies.outputs.size(), 1u);
}

// The end of the wait is judged by the time when the answer comes, not by whether the timer has
// fired. The late answer itself makes the hub give the hook its empty reply.
TEST_F(AgentSignalsTest, AnAnswerAfterTheWaitButBeforeTheTimerFindsItGone) {
    Replies replies;
    const auto id = ask(replies);
    now += AgentSignalSettings::claudePermissionSeconds;
    EXPECT_EQ(hub->answer(id, PermissionAnswer{true}), AgentSignals::Answered::gone);
    EXPECT_EQ(replies.outputs, std::vector<std::string>{""});
}

// With the phone not live, a Codex request is replied empty at once and marked as not answerable,
// yet it is still signalled. The hub asks about the phone at each event, so the same request is
// held once phoneLive turns true.
TEST_F(AgentSignalsTest, CodexIsNotHeldWhileNobodyIsOnThePhone) {
    const auto tokenB = hub->issue(launchB, "/home/u/api", SupportedAgentTool::codex);
    const auto event =
        R"({"session_id":"t1","hook_event_name":"PermissionRequest","tool_name":"exec_command",)"
        R"("tool_input":{"cmd":"cargo test"}})";
    QSignalSpy said(&*hub, &AgentSignals::signalled);
    Replies replies;
    phoneLive = false;
    hub->takeHook(tokenB, SupportedAgentTool::codex, "PermissionRequest", event, replies.to());
    EXPECT_EQ(replies.outputs, std::vector<std::string>{""});
    EXPECT_EQ(said.count(), 1);
    EXPECT_TRUE(hub->waiting().empty());
    EXPECT_FALSE(hub->latest(launchB)->answerable);

    phoneLive = true;
    hub->takeHook(tokenB, SupportedAgentTool::codex, "PermissionRequest", event, replies.to());
    ASSERT_EQ(hub->waiting().size(), 1u);
    EXPECT_EQ(hub->waiting().front().expiresAt - now,
              AgentSignalSettings::codexPermissionSeconds - AgentSignals::replyMarginSeconds);
    hub->answer(hub->waiting().front().id, PermissionAnswer{false});
    // The last reply, because the empty one from the first request is in the same list.
    EXPECT_EQ(replies.outputs.back(), *PermissionAnswer{false}.hookOutput(SupportedAgentTool::codex));
}

// The notification names its fields differently from the hooks, yet it must end up as the same
// finished signal with the message as its text. No hook has named a session before it, and it is
// accepted all the same.
TEST_F(AgentSignalsTest, ACodexNotificationIsATurnFinished) {
    const auto tokenB = hub->issue(launchB, "/home/u/api", SupportedAgentTool::codex);
    Replies replies;
    hub->takeHook(tokenB, SupportedAgentTool::codex, "notify",
                  R"({"type":"agent-turn-complete","thread-id":"t1","last-assistant-message":"Done."})",
                  replies.to());
    EXPECT_EQ(replies.outputs, std::vector<std::string>{""});
    ASSERT_TRUE(hub->latest(launchB));
    EXPECT_EQ(hub->latest(launchB)->kind, AgentSignal::Kind::finished);
    EXPECT_EQ(hub->latest(launchB)->text, "Done.");
}

// Codex's TUI also notifies for the side turn that titles the session, on another thread.
TEST_F(AgentSignalsTest, ACodexNotificationOfAnotherThreadThanItsHooksIsNoTurnOfTheLaunch) {
    const auto tokenB = hub->issue(launchB, "/home/u/api", SupportedAgentTool::codex);
    QSignalSpy said(&*hub, &AgentSignals::signalled);
    Replies replies;
    const auto notify = [&](std::string_view thread, std::string_view message) {
        hub->takeHook(tokenB, SupportedAgentTool::codex, "notify",
                      R"({"type":"agent-turn-complete","thread-id":")" + std::string(thread) +
                          R"(","last-assistant-message":")" + std::string(message) + R"("})",
                      replies.to());
    };
    // This hook ties the launch to session main; the thread ids of later notifications are
    // compared with it.
    hub->takeHook(tokenB, SupportedAgentTool::codex, "SessionStart",
                  R"({"session_id":"main","hook_event_name":"SessionStart","source":"startup"})",
                  replies.to());
    ASSERT_EQ(said.count(), 1);
    notify("side", "Scripted title");
    EXPECT_EQ(said.count(), 1);
    ASSERT_TRUE(hub->latest(launchB));
    EXPECT_EQ(hub->latest(launchB)->kind, AgentSignal::Kind::movedOn);
    notify("main", "Done.");
    ASSERT_EQ(said.count(), 2);
    EXPECT_EQ(hub->latest(launchB)->kind, AgentSignal::Kind::finished);
    EXPECT_EQ(hub->latest(launchB)->text, "Done.");
    // The ignored notification was replied to as well: one empty reply for each of the three
    // calls.
    EXPECT_EQ(replies.outputs, (std::vector<std::string>{"", "", ""}));
}

TEST_F(AgentSignalsTest, AChannelsRequestIsAnsweredThroughItOnce) {
    const auto launch = std::string(launchB);
    // The token is not kept: a signal from a channel names its launch directly.
    hub->issue(launch, "/home/u/api", SupportedAgentTool::opencode);
    std::vector<bool> answers;
    AgentSignal asks{.kind = AgentSignal::Kind::asksPermission,
                     .tool = SupportedAgentTool::opencode,
                     .sessionId = "ses_1",
                     .subject = AgentSignal::Subject::command,
                     .text = "ls",
                     .toolName = "bash",
                     .requestId = "per_1",
                     .answerable = true};
    // The callback receives the answer itself and not hook output, and it must run once even
    // though the request is answered twice.
    hub->takeSignal(launch, asks, [&](PermissionAnswer answer) { answers.push_back(answer.allow); });
    ASSERT_EQ(hub->waiting().size(), 1u);
    const auto id = hub->waiting().front().id;
    EXPECT_EQ(hub->answer(id, PermissionAnswer{true}), AgentSignals::Answered::answered);
    EXPECT_EQ(hub->answer(id, PermissionAnswer{true}), AgentSignals::Answered::gone);
    EXPECT_EQ(answers, std::vector<bool>{true});

    // Without a way to answer, it is only told.
    hub->takeSignal(launch, asks);
    EXPECT_TRUE(hub->waiting().empty());
    EXPECT_EQ(hub->latest(launch)->kind, AgentSignal::Kind::asksPermission);
}

} // namespace
} // namespace ovramac
