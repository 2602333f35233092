/*
 * Takes a PendingRequests store through the life of a permission request: it is added, then
 * listed, taken, replaced, withdrawn or expired. Times are plain numbers handed to the calls, so a
 * deadline can be hit exactly without a real clock. Most checks look at the store a second time
 * after a change, because a request that has gone must be missing from the waiting list and
 * refused when someone tries to take it.
 */
#include "ovramac/PendingRequests.h"

#include "fixtures/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovramac {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = AgentSignal::Kind;

// Tool, subject and text are fixed, so a test varies just the kind, the session and the request
// id. The last field is true for asksPermission alone. An empty requestId stands for a signal that
// does not say which request it belongs to.
AgentSignal signalOf(Kind kind, std::string session, std::string requestId = {}) {
    return AgentSignal{kind,
                       SupportedAgentTool::claude,
                       std::move(session),
                       AgentSignal::Subject::command,
                       "npm test",
                       "Bash",
                       std::move(requestId),
                       kind == Kind::asksPermission};
}

// Keeps the order of the requests, so a comparison with ElementsAre checks the order as well as
// which requests are there.
std::vector<std::uint64_t> ids(const std::vector<PendingRequests::Request>& requests) {
    std::vector<std::uint64_t> out;
    for (const auto& request : requests)
        out.push_back(request.id);
    return out;
}

class PendingRequestsTest : public ::testing::Test {
protected:
    PendingRequests pending;
    // Same unit as the times passed to add(): a request added at 100 has its wait end at 700.
    const std::int64_t wait = 600;
};

// The two requests differ in launch and session, so neither replaces the other.
TEST_F(PendingRequestsTest, WaitOldestFirstAcrossLaunches) {
    const auto web = pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1"), 100, wait);
    const auto api = pending.add("api", "/p/api", signalOf(Kind::asksPermission, "s2"), 105, wait);
    EXPECT_THAT(ids(pending.waiting(110)), ElementsAre(web, api));
}

TEST_F(PendingRequestsTest, ATakenRequestIsGoneForASecondAnswer) {
    const auto id = pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1"), 100, wait);
    const auto taken = pending.take(id, 101);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->projectPath, "/p/web");
    EXPECT_EQ(taken->signal.text, "npm test");
    // Time 102 is long before the wait ends at 700, so the refusal comes from the first take and
    // not from expiry.
    EXPECT_FALSE(pending.take(id, 102));
}

TEST_F(PendingRequestsTest, ExpireAtTheEndOfTheirWait) {
    const auto early = pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1"), 100, wait);
    const auto late = pending.add("api", "/p/api", signalOf(Kind::asksPermission, "s2"), 200, wait);
    // The end of the wait is exclusive: at 700 the request added at 100 is already out, while the
    // one added at 200 stays until 800.
    EXPECT_THAT(ids(pending.waiting(100 + wait)), ElementsAre(late));
    // An answer that comes after the wait is not given: the agent went on without it.
    EXPECT_FALSE(pending.take(early, 100 + wait));
    EXPECT_THAT(ids(pending.expire(200 + wait)), ElementsAre(late));
    // Time 0 lies before both deadlines, so an empty list shows that the requests were removed and
    // not just filtered out by time.
    EXPECT_THAT(pending.waiting(0), IsEmpty());
}

struct WithdrawCase {
    std::string_view name;
    std::string launch;
    AgentSignal signal;
    bool withdraws;
};

class PendingRequestsWithdraw : public ::testing::TestWithParam<WithdrawCase> {};

// The stored request is the same for all cases: launch "web", session "s1", request id "per_1". A
// signal withdraws it when launch and session match, its kind shows the session went on, and its
// request id is either empty or the same one.
TEST_P(PendingRequestsWithdraw, OnlyWhenTheSameSessionHasMovedOn) {
    const auto& c = GetParam();
    PendingRequests pending;
    const auto id = pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1", "per_1"), 100, 600);
    const auto withdrawn = pending.withdraw(c.launch, c.signal);
    EXPECT_EQ(ids(withdrawn), c.withdraws ? std::vector<std::uint64_t>{id} : std::vector<std::uint64_t>{});
    // 101 is well inside the wait, so the count can drop to 0 through the withdrawal alone.
    EXPECT_EQ(pending.waiting(101).size(), c.withdraws ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PendingRequestsWithdraw,
    ::testing::Values(
        // Answered at the desk: the tool ran, or the turn ended.
        WithdrawCase{"PostToolUse", "web", signalOf(Kind::movedOn, "s1"), true},
        WithdrawCase{"Stop", "web", signalOf(Kind::finished, "s1"), true},
        WithdrawCase{"Failure", "web", signalOf(Kind::failed, "s1"), true},
        WithdrawCase{"SessionEnd", "web", signalOf(Kind::sessionEnded, "s1"), true},
        WithdrawCase{"OpenCodeReplyToIt", "web", signalOf(Kind::movedOn, "s1", "per_1"), true},
        WithdrawCase{"OpenCodeReplyToAnother", "web", signalOf(Kind::movedOn, "s1", "per_2"), false},
        WithdrawCase{"OtherSession", "web", signalOf(Kind::finished, "side-turn"), false},
        WithdrawCase{"OtherLaunch", "api", signalOf(Kind::finished, "s1"), false},
        WithdrawCase{"IdleIsNotAnAnswer", "web", signalOf(Kind::waitingForInput, "s1"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Launch and session are equal in both calls, and that is what makes the second replace the first.
// The first would otherwise have lasted until 700.
TEST_F(PendingRequestsTest, ANewRequestOfTheSessionReplacesTheOldOne) {
    const auto first = pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1"), 100, wait);
    const auto second = pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1"), 110, wait);
    EXPECT_THAT(ids(pending.waiting(111)), ElementsAre(second));
    EXPECT_FALSE(pending.take(first, 111));
}

TEST_F(PendingRequestsTest, AnEndedLaunchTakesItsRequestsAlong) {
    pending.add("web", "/p/web", signalOf(Kind::asksPermission, "s1"), 100, wait);
    const auto api = pending.add("api", "/p/api", signalOf(Kind::asksPermission, "s2"), 101, wait);
    // The withdrawn requests are handed back, so a caller can tell how many went with the launch.
    EXPECT_EQ(pending.withdrawLaunch("web").size(), 1u);
    EXPECT_THAT(ids(pending.waiting(102)), ElementsAre(api));
}

} // namespace

} // namespace ovramac
