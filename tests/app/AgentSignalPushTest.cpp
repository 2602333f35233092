// What the agents say themselves reaches the phone at once, beside the loop's pass: a listen held
// open by the server does not hold it back.

#include "fixtures/CompanionFixture.h"

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

constexpr auto launch = "0123456789abcdef0123456789abcdef";

class AgentSignalPush : public CompanionFixture {
protected:
    void SetUp() override {
        const auto web = project("1", "web", "claude");
        writeProjects({web});
        writeConfig();
        followAgent(web, launch, "claude");
        // Every listen waits: only a push reaches the phone meanwhile.
        server.setScript(FakeOvraServer::holding("listen"));
        auto& s = start();
        ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1; }));
        token = s.agentSignals().issue(launch, web.path, SupportedAgentTool::claude);
        ASSERT_FALSE(token.empty());
    }
    void hook(std::string_view event, const std::string& fields) {
        state->agentSignals().takeHook(token, SupportedAgentTool::claude, event,
                                       R"({"session_id":"s1","cwd":"/w","hook_event_name":")" +
                                           std::string(event) + "\"" + fields + "}",
                                       [this](std::string output) { replies.push_back(std::move(output)); });
    }
    std::vector<std::string> told() const {
        std::vector<std::string> sentences;
        for (const auto& r : requestsFor("tell"))
            sentences.push_back(r.arguments.value("spoken", ""));
        return sentences;
    }
    bool toldSoon(std::size_t count) {
        return waitFor([&] { return told().size() >= count; });
    }

    std::string token;
    std::vector<std::string> replies;
};

struct PushCase {
    std::string_view name;
    std::string_view event;
    std::string fields;
    std::string phoneHears;
};

void PrintTo(const PushCase& c, std::ostream* out) {
    *out << c.name;
}

class AgentSignalPushes : public AgentSignalPush, public ::testing::WithParamInterface<PushCase> {};

TEST_P(AgentSignalPushes, ReachThePhoneWhileTheListenWaits) {
    const auto& c = GetParam();
    hook(c.event, c.fields);
    ASSERT_TRUE(toldSoon(1));
    EXPECT_EQ(told(), std::vector<std::string>{c.phoneHears});
    // Still the first listen: nothing waited for a pass of the loop.
    EXPECT_EQ(server.count("listen"), 1U);
    EXPECT_EQ(server.open(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Events, AgentSignalPushes,
    ::testing::Values(PushCase{"Finished", "Stop", R"(,"last_assistant_message":"All tests pass.\n\nDone")",
                               "Claude Code in web finished: All tests pass. Done."},
                      PushCase{"AsksToRun", "PermissionRequest",
                               R"(,"tool_name":"Bash","tool_input":{"command":"npm test"})",
                               "Claude Code in web asks to run npm test. Say allow or deny."},
                      PushCase{"AsksToEdit", "PermissionRequest",
                               R"(,"tool_name":"Edit","tool_input":{"file_path":"src/app.ts"})",
                               "Claude Code in web asks to edit src/app.ts. Say allow or deny."},
                      PushCase{"Waiting", "Notification", R"(,"notification_type":"idle_prompt")",
                               "Claude Code in web is waiting for you."},
                      PushCase{"Failed", "StopFailure", R"(,"error":"rate_limit")",
                               "Claude Code in web stopped: rate limit."}),
    [](const auto& info) { return std::string(info.param.name); });

// The tray asks for attention while a request waits, and the panel's list says what is asked.
TEST_F(AgentSignalPush, ARequestNeedsTheUserUntilItGoes) {
    EXPECT_FALSE(state->needsUser());
    hook("PermissionRequest", R"(,"tool_name":"Bash","tool_input":{"command":"npm test"})");
    EXPECT_TRUE(state->needsUser());
    ASSERT_TRUE(waitFor([&] { return !state->followedAgents().empty(); }));
    EXPECT_EQ(state->follower().stateOf(state->followedAgents()[0]), "asks to run npm test");
    // Answered at the desk: the agent ran the tool.
    hook("PostToolUse", R"(,"tool_name":"Bash")");
    EXPECT_FALSE(state->needsUser());
    EXPECT_EQ(state->follower().stateOf(state->followedAgents()[0]), "running");
    EXPECT_EQ(replies, std::vector<std::string>({"", ""}));
}

// A burst is told whole, one answer's replies after another, up to the minute's; the rest waits
// for the minute to pass.
TEST_F(AgentSignalPush, PushesAreBoundedPerMinute) {
    const auto bound = static_cast<std::size_t>(ServerLink::pushesPerMinute);
    for (std::size_t i = 0; i < bound + 4; ++i)
        hook("Stop", R"(,"last_assistant_message":"turn )" + std::to_string(i) + "\"");
    ASSERT_TRUE(toldSoon(bound));
    EXPECT_EQ(told().size(), bound);
    clock.pass(std::chrono::minutes(1));
    hook("Notification", R"(,"notification_type":"idle_prompt")");
    ASSERT_TRUE(toldSoon(bound + 1));
    // The newest of what waited, and what was said since.
    EXPECT_EQ(told().back(), "Claude Code in web is waiting for you.");
}

// The whole way round: the agent asks, the phone hears it at once, says "allow" in its next listen,
// and the agent's own hook gets the answer; the phone hears what was done.
TEST_F(AgentSignalPush, AnAllowFromThePhoneReachesTheAgentsHook) {
    std::atomic<bool> ready{false};
    std::atomic<bool> answered{false};
    server.setScript([&](const FakeOvraServer::Request& r) {
        auto reply = FakeOvraServer::idle(r);
        if (r.tool != "listen") return reply;
        if (!ready)
            reply.hold = true;
        else if (!answered.exchange(true))
            reply = FakeOvraServer::said({"Allow."});
        return reply;
    });
    hook("PermissionRequest", R"(,"tool_name":"Bash","tool_input":{"command":"npm test"})");
    ASSERT_TRUE(toldSoon(1));
    EXPECT_TRUE(replies.empty()) << "held for the phone";
    ready = true;
    server.release();
    ASSERT_TRUE(toldSoon(2));
    EXPECT_EQ(told(), (std::vector<std::string>{"Claude Code in web asks to run npm test. Say allow or deny.",
                                                "Allowed Claude Code in web to run npm test."}));
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(nlohmann::json::parse(replies[0])["hookSpecificOutput"]["decision"]["behavior"], "allow");
    EXPECT_FALSE(state->needsUser());
}

} // namespace
} // namespace ovramac
