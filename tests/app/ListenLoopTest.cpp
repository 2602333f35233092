#include "CompanionFixture.h"

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;
using Reply = FakeOvraServer::Reply;
using namespace std::chrono_literals;

const QString setupText = "Run npx getovra to configure ~/.ovra/config.json";
const QString idleText = QString::fromUtf8("Connected \u00b7 iPhone idle");

class ListenLoop : public CompanionFixture {};

TEST_F(ListenLoop, StartsCheckingAndWithoutAConfigAsksForSetup) {
    auto& s = start();
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    EXPECT_TRUE(s.isListening());
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == setupText; }));
    EXPECT_FALSE(s.serverConnected());
    EXPECT_TRUE(server.requests().empty());
}

struct PresenceCase {
    std::string_view name;
    std::function<Reply()> presence;
    QString status;
    bool connected;
    bool phoneLive;
};

class ListenLoopPresence : public CompanionFixture, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(ListenLoopPresence, FollowsTheStatusSummary) {
    const auto& c = GetParam();
    server.setScript([&](const FakeOvraServer::Request& r) {
        return r.tool == "presence" ? c.presence() : FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 2; }));
    EXPECT_EQ(s.statusMessage(), c.status);
    EXPECT_EQ(s.serverConnected(), c.connected);
    EXPECT_EQ(s.phoneLive(), c.phoneLive);
    EXPECT_EQ(server.count("listen") > 0, c.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListenLoopPresence,
    ::testing::Values(PresenceCase{"Live",
                                   [] {
                                       return FakeOvraServer::structured({{"phone_live", true}});
                                   },
                                   "iPhone is Live", true, true},
                      PresenceCase{"Idle",
                                   [] {
                                       return FakeOvraServer::structured({{"phone_live", false}});
                                   },
                                   idleText, true, false},
                      PresenceCase{"NoFlag",
                                   [] { return FakeOvraServer::structured(nlohmann::json::object()); },
                                   idleText, true, false},
                      PresenceCase{"FlagNotBoolean",
                                   [] {
                                       return FakeOvraServer::structured({{"phone_live", "yes"}});
                                   },
                                   idleText, true, false},
                      PresenceCase{"ServerError",
                                   [] {
                                       return Reply{500, "oops"};
                                   },
                                   "Offline, retrying", false, false},
                      PresenceCase{"NotJson",
                                   [] {
                                       return Reply{200, "<html>"};
                                   },
                                   "Offline, retrying", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListenLoop, AFailedPresenceKeepsThePhoneLive) {
    bool up = true;
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence")
            return up ? FakeOvraServer::structured({{"phone_live", true}}) : Reply{500, ""};
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.phoneLive(); }));
    up = false;
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == "Offline, retrying"; }));
    EXPECT_FALSE(s.serverConnected());
    EXPECT_TRUE(s.phoneLive());
}

TEST_F(ListenLoop, PhoneGoingQuietSwitchesTheStatusBack) {
    bool live = true;
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence")
            return live ? FakeOvraServer::structured({{"phone_live", true}})
                        : FakeOvraServer::structured(nlohmann::json::object());
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == "iPhone is Live"; }));
    live = false;
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == idleText; }));
}

TEST_F(ListenLoop, PicksUpAConfigCreatedOrRemovedWhileRunning) {
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == setupText; }));
    writeConfig();
    ASSERT_TRUE(waitFor([&] { return s.serverConnected(); }));
    EXPECT_EQ(s.statusMessage(), idleText);
    removeConfig();
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == setupText && !s.serverConnected(); }));
}

TEST_F(ListenLoop, AnEmptyUrlOnlyRefreshesTheLocalPicture) {
    writeConfig("");
    processes.output = "codex\n";
    auto& s = start();
    processes.output = "gemini\n";
    ASSERT_TRUE(waitFor([&] { return s.activeLocalTools() == std::vector{SupportedAgentTool::gemini}; }));
    QTest::qWait(150);
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ListenLoop, SwitchedOffDuringPresenceEndsOfflineWithoutListening) {
    server.setScript(FakeOvraServer::holding("presence"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.open() == 1; }));
    s.setRemoteLauncherEnabled(false);
    EXPECT_EQ(s.statusMessage(), "Offline, retrying");
    EXPECT_FALSE(s.serverConnected());
    EXPECT_FALSE(s.isListening());
    server.release();
    QTest::qWait(200);
    EXPECT_EQ(server.count("listen"), 0U);
    EXPECT_EQ(server.count("presence"), 1U);
}

TEST_F(ListenLoop, SwitchedOffDuringListenEndsWithTheStatusKept) {
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1 && server.open() == 1; }));
    s.setRemoteLauncherEnabled(false);
    EXPECT_EQ(s.statusMessage(), idleText);
    EXPECT_TRUE(s.serverConnected());
    server.release();
    QTest::qWait(200);
    EXPECT_EQ(server.count("presence"), 1U);
}

TEST_F(ListenLoop, SwitchedBackOnRestartsAtOnce) {
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.serverConnected(); }));
    s.setRemoteLauncherEnabled(false);
    QTest::qWait(100);
    const auto before = server.count("presence");
    QTest::qWait(150);
    EXPECT_EQ(server.count("presence"), before);
    s.setRemoteLauncherEnabled(true);
    EXPECT_TRUE(waitFor([&] { return server.count("presence") > before; }));
}

TEST_F(ListenLoop, AStoredOffKeepsTheLoopFromStarting) {
    settings.setBool("remoteLauncherEnabled", false);
    writeConfig();
    auto& s = start();
    QTest::qWait(200);
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    EXPECT_FALSE(s.serverConnected());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ListenLoop, PausesTheRealDurations) {
    timing = LoopTiming{};
    writeConfig();
    start();
    ASSERT_TRUE(waitFor([&] { return server.count("presence") == 2; }, 6000));
    const auto requests = requestsFor("presence");
    const auto gap = requests[1].receivedAt - requestsFor("listen")[0].receivedAt;
    EXPECT_GE(gap, 1900ms);
    EXPECT_LT(gap, 3000ms);

    removeConfig();
    ASSERT_TRUE(waitFor([&] { return state->statusMessage() == setupText; }, 4000));
    const auto last = server.requests().size();
    writeConfig();
    // The setup pause is 10 seconds: nothing is asked in the next few.
    QTest::qWait(3000);
    EXPECT_EQ(server.requests().size(), last);
}

} // namespace
} // namespace ovramac
