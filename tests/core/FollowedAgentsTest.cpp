#include "ovramac/FollowedAgents.h"

#include <gtest/gtest.h>

#include <string>

namespace ovramac {

void PrintTo(const AgentWindow& agent, std::ostream* out) {
    *out << agent.id << " " << agent.labels.tool << " in " << agent.labels.projectPath << " from "
         << agent.labels.startedAt << ", output at " << agent.lastOutputAt << ", "
         << (agent.finishedAt ? "finished at " + std::to_string(*agent.finishedAt) : std::string("running"));
}
void PrintTo(const AgentNotice& notice, std::ostream* out) {
    *out << (notice.kind == AgentNotice::Kind::finished ? "finished: " : "waiting: ");
    PrintTo(notice.agent, out);
}

namespace {

using Kind = AgentNotice::Kind;
using Notices = std::vector<AgentNotice>;

constexpr std::int64_t silence = FollowedAgents::silenceSeconds;
constexpr std::int64_t spacing = FollowedAgents::noticeSpacingSeconds;

AgentWindow running(std::string id, std::int64_t startedAt, std::int64_t lastOutputAt,
                    std::string tool = "claude", std::string path = "/home/me/web") {
    return {std::move(id), {"web", std::move(path), std::move(tool), startedAt}, std::nullopt, lastOutputAt};
}

AgentWindow finished(AgentWindow agent, std::int64_t at) {
    agent.finishedAt = at;
    return agent;
}

// One agent started at 1000 that keeps printing until it is told otherwise, followed from its start.
class OneAgent : public ::testing::Test {
protected:
    static constexpr std::int64_t start = 1000;

    void SetUp() override { ASSERT_EQ(agents.update({running("@1", start, start)}, start), Notices{}); }

    Notices listRunning(std::int64_t lastOutputAt, std::int64_t now) {
        return agents.update({running("@1", start, lastOutputAt)}, now);
    }
    Notices listFinished(std::int64_t lastOutputAt, std::int64_t finishedAt, std::int64_t now) {
        return agents.update({finished(running("@1", start, lastOutputAt), finishedAt)}, now);
    }

    FollowedAgents agents;
};

TEST_F(OneAgent, IsToldFinishedOnce) {
    EXPECT_EQ(listRunning(start + 5, start + 10), Notices{});
    const auto ended = finished(running("@1", start, start + 12), start + 15);
    EXPECT_EQ(listFinished(start + 12, start + 15, start + 20), (Notices{{Kind::finished, ended}}));
    EXPECT_EQ(listFinished(start + 12, start + 15, start + 30), Notices{});
    EXPECT_EQ(listFinished(start + 12, start + 15, start + spacing * 3), Notices{});
}

TEST_F(OneAgent, WhoseWindowIsGoneFinishedWhenThatWasSeen) {
    const auto notices = agents.update({}, start + 40);

    const auto ended = finished(running("@1", start, start), start + 40);
    EXPECT_EQ(notices, (Notices{{Kind::finished, ended}}));
    EXPECT_EQ(agents.agents(), std::vector<AgentWindow>{ended});
    // Still gone later: remembered with the time it was first missed, and not told again.
    EXPECT_EQ(agents.update({}, start + 100), Notices{});
    EXPECT_EQ(agents.agents(), std::vector<AgentWindow>{ended});
}

TEST_F(OneAgent, WhoseFinishedWindowGoesKeepsTheTimeItEnded) {
    ASSERT_EQ(listFinished(start, start + 15, start + 20).size(), 1u);

    EXPECT_EQ(agents.update({}, start + 90), Notices{});
    ASSERT_EQ(agents.agents().size(), 1u);
    EXPECT_EQ(agents.agents().front().finishedAt, start + 15);
}

TEST_F(OneAgent, IsToldWaitingOncePerSilenceAndAgainAfterNewOutput) {
    EXPECT_EQ(listRunning(start, start + silence - 1), Notices{});
    EXPECT_EQ(listRunning(start, start + silence), (Notices{{Kind::waiting, running("@1", start, start)}}));
    EXPECT_EQ(listRunning(start, start + silence + 30), Notices{});
    EXPECT_EQ(listRunning(start, start + spacing * 2), Notices{});

    // It printed again, then fell silent once more, past the spacing.
    const auto spoke = start + spacing * 2 + 10;
    EXPECT_EQ(listRunning(spoke, spoke + silence - 1), Notices{});
    EXPECT_EQ(listRunning(spoke, spoke + silence), (Notices{{Kind::waiting, running("@1", start, spoke)}}));
}

TEST_F(OneAgent, DropsAWaitingNoticeInsideTheSpacingForThatSilence) {
    ASSERT_EQ(listRunning(start, start + silence).size(), 1u);

    // A second silence begins well inside the spacing: it is never told, even once the spacing ends.
    const auto spoke = start + silence + 20;
    EXPECT_EQ(listRunning(spoke, spoke + silence), Notices{});
    EXPECT_EQ(listRunning(spoke, start + silence + spacing), Notices{});
    EXPECT_EQ(listRunning(spoke, start + silence + spacing * 2), Notices{});

    // A third silence after the spacing is.
    const auto spokeAgain = start + silence + spacing * 2 + 5;
    EXPECT_EQ(listRunning(spokeAgain, spokeAgain + silence),
              (Notices{{Kind::waiting, running("@1", start, spokeAgain)}}));
}

TEST_F(OneAgent, HoldsAFinishedNoticeUntilTheSpacingAllowsIt) {
    const auto waitingAt = start + silence;
    ASSERT_EQ(listRunning(start, waitingAt).size(), 1u);

    EXPECT_EQ(listFinished(start, waitingAt + 30, waitingAt + 30), Notices{});
    EXPECT_EQ(listFinished(start, waitingAt + 30, waitingAt + spacing - 1), Notices{});
    // Gone by the time the spacing allows it: still told, with the time it ended.
    EXPECT_EQ(agents.update({}, waitingAt + spacing),
              (Notices{{Kind::finished, finished(running("@1", start, start), waitingAt + 30)}}));
    EXPECT_EQ(agents.update({}, waitingAt + spacing * 2), Notices{});
}

TEST_F(OneAgent, IsNotHeldBackByAClockSetBack) {
    ASSERT_EQ(listRunning(start, start + silence).size(), 1u);

    const auto setBack = start - 3600;
    EXPECT_EQ(listFinished(start, setBack, setBack),
              (Notices{{Kind::finished, finished(running("@1", start, start), setBack)}}));
}

TEST(FollowedAgents, FirstListingAnnouncesNothingThatHappenedBefore) {
    FollowedAgents agents;
    const std::vector<AgentWindow> listed{finished(running("@1", 100, 150), 200), running("@2", 300, 300)};

    EXPECT_EQ(agents.update(listed, 5000), Notices{});
    EXPECT_EQ(agents.update(listed, 5000 + spacing), Notices{});

    // The silent one that speaks and falls silent again is waiting: that silence is new.
    EXPECT_EQ(agents.update({listed[0], running("@2", 300, 5400)}, 5400 + silence),
              (Notices{{Kind::waiting, running("@2", 300, 5400)}}));
}

TEST(FollowedAgents, AnnounceAnAgentThatStartsAndEndsBetweenTwoListings) {
    FollowedAgents agents;
    ASSERT_EQ(agents.update({}, 100), Notices{});

    const auto quick = finished(running("@4", 110, 115), 120);
    EXPECT_EQ(agents.update({quick}, 130), (Notices{{Kind::finished, quick}}));
}

TEST(FollowedAgents, TellAReusedWindowIdFromTheAgentThatHadIt) {
    FollowedAgents agents;
    ASSERT_EQ(agents.update({running("@1", 100, 100)}, 100), Notices{});

    // The multiplexer started over and gave the same id to a new agent.
    const auto newer = running("@1", 500, 500, "codex");
    EXPECT_EQ(agents.update({newer}, 500),
              (Notices{{Kind::finished, finished(running("@1", 100, 100), 500)}}));
    EXPECT_EQ(agents.agents(), (std::vector<AgentWindow>{newer, finished(running("@1", 100, 100), 500)}));
}

TEST(FollowedAgents, KeepTheNewestOfTheGoneWindows) {
    FollowedAgents agents;
    std::vector<AgentWindow> listed;
    for (int i = 0; i < 30; ++i)
        listed.push_back(running("@" + std::to_string(i), 100 + i, 100 + i));
    ASSERT_EQ(agents.update(listed, 200), Notices{});

    // The older half goes first, the rest later: the later gone are kept before the earlier.
    EXPECT_EQ(agents.update({listed.begin() + 15, listed.end()}, 300).size(), 15u);
    EXPECT_EQ(agents.update({}, 400).size(), 15u);

    const auto& kept = agents.agents();
    ASSERT_EQ(kept.size(), FollowedAgents::goneKept);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].id, "@" + std::to_string(29 - i)) << i;
    EXPECT_EQ(kept.front().finishedAt, 400);
    EXPECT_EQ(kept.back().finishedAt, 300);
}

TEST(FollowedAgents, ListTheNewestStartFirst) {
    FollowedAgents agents;
    agents.update({running("@1", 100, 100), running("@3", 300, 300), running("@2", 200, 200)}, 400);

    std::vector<std::string> ids;
    for (const auto& agent : agents.agents())
        ids.push_back(agent.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"@3", "@2", "@1"}));
}

TEST(FollowedAgents, FindTheAgentOfTheToolNamedOrTheMostRecent) {
    FollowedAgents agents;
    agents.update({running("@1", 100, 100, "claude"), finished(running("@2", 200, 200, "codex"), 250),
                   running("@3", 300, 300, "claude", "/home/me/other"), running("@4", 50, 50, "claude")},
                  400);

    const auto found = [&](std::optional<SupportedAgentTool> tool, const std::string& path = "/home/me/web") {
        const auto* agent = agents.find(path, tool);
        return agent ? agent->id : std::string("none");
    };
    EXPECT_EQ(found(std::nullopt), "@2");
    EXPECT_EQ(found(SupportedAgentTool::claude), "@1");
    EXPECT_EQ(found(SupportedAgentTool::codex), "@2");
    EXPECT_EQ(found(SupportedAgentTool::gemini), "none");
    EXPECT_EQ(found(std::nullopt, "/home/me/other"), "@3");
    EXPECT_EQ(found(std::nullopt, "/home/me"), "none");
}

} // namespace
} // namespace ovramac

namespace ovramac {
namespace {

struct ListingCase {
    std::string label;
    std::optional<PaneSigns> signs;
    // Seconds after the listing at the agent's start.
    std::int64_t after;
    bool wanted;
    friend void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.label; }
};

class ListingNeed : public OneAgent, public ::testing::WithParamInterface<ListingCase> {};

// tmux is asked again only when what the system tells of the pane says a listing could differ.
TEST_P(ListingNeed, FollowsWhatThePaneShows) {
    const auto& c = GetParam();
    EXPECT_EQ(agents.wantsListing([&](const AgentWindow&) { return c.signs; }, start + c.after), c.wanted);
}

PaneSigns printing(std::int64_t writtenAt) {
    return {false, true, writtenAt};
}

INSTANTIATE_TEST_SUITE_P(
    Signs, ListingNeed,
    ::testing::Values(ListingCase{"StillPrinting", printing(1000 + 20), 25, false},
                      ListingCase{"CommandEnded", PaneSigns{false, false, 1000}, 5, true},
                      ListingCase{"PaneGone", PaneSigns{true, false, std::nullopt}, 5, true},
                      ListingCase{"CannotTell", std::nullopt, 5, true},
                      ListingCase{"LongSinceTheLastListing", printing(1000 + 59),
                                  FollowedAgents::listingSeconds, true},
                      ListingCase{"ClockSetBack", printing(1000), -5, true},
                      ListingCase{"QuietForASilence", printing(1000), silence, true},
                      ListingCase{"QuietNotYetASilence", printing(1000 + 10), silence + 5, false},
                      ListingCase{"NoTerminalTimeQuietSinceTheListing", PaneSigns{false, true, std::nullopt},
                                  silence, true}),
    [](const auto& info) { return info.param.label; });

// A silence already listed asks for no listing until the agent writes again; a finish held for its
// turn asks for one once that turn comes.
TEST_F(OneAgent, ListingIsWantedOnceASilenceAndWhenAHeldFinishHasItsTurn) {
    const auto quiet = [](const AgentWindow&) { return std::optional<PaneSigns>(printing(1000)); };
    ASSERT_EQ(listRunning(start, start + silence).size(), 1U);
    EXPECT_FALSE(agents.wantsListing(quiet, start + silence + 10));

    listFinished(start, start + silence + 20, start + silence + 20);
    EXPECT_FALSE(agents.wantsListing(quiet, start + silence + 30));
    EXPECT_TRUE(agents.wantsListing(quiet, start + silence + spacing));
}

} // namespace
} // namespace ovramac
