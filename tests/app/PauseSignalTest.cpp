/*
 * Exercises signalPause(), which reports a pause to the server as a "tell" request and leaves the
 * outcome as text in lastLaunched(). Each test arranges the settings, the config and the server
 * before start(), since the companion then runs against them. The cases cover a pause beside a
 * pending "listen", without a config, with the server stopped and with the launcher off.
 */
#include "fixtures/CompanionFixture.h"

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

class PauseSignal : public CompanionFixture {};

const nlohmann::json pauseNotice{{"spoken", "Paused all agents from your Mac menu bar."}, {"session", "Mac"}};

TEST_F(PauseSignal, TwoQuickPressesOverlapAWaitingListen) {
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1 && server.open() == 1; }));

    // Neither call is awaited, so the second is made without waiting for the first to finish.
    s.signalPause();
    s.signalPause();
    ASSERT_TRUE(waitFor([&] { return server.count("tell") == 2; }));
    EXPECT_EQ(server.open(), 1); // the listen is still waiting
    for (const auto& r : requestsFor("tell"))
        EXPECT_EQ(r.arguments, pauseNotice);
    EXPECT_TRUE(waitFor([&] { return s.lastLaunched() == "Sent pause signal to agents"; }));
}

TEST_F(PauseSignal, SendsNothingWithoutAConfig) {
    settings.setBool("remoteLauncherEnabled", false);
    auto& s = start();
    QCoro::waitFor(s.signalPause());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(s.lastLaunched(), std::nullopt);
}

TEST_F(PauseSignal, SaysSoWhenTheServerNeverTookIt) {
    settings.setBool("remoteLauncherEnabled", false);
    writeConfig();
    server.stop();
    auto& s = start();
    QCoro::waitFor(s.signalPause());
    EXPECT_EQ(s.lastLaunched(), QString::fromUtf8("Couldn\u2019t send pause signal to agents"));
}

TEST_F(PauseSignal, WorksWithTheLauncherOff) {
    settings.setBool("remoteLauncherEnabled", false);
    writeConfig();
    auto& s = start();
    QCoro::waitFor(s.signalPause());
    // The exact list also shows that no "listen" went out beside it.
    EXPECT_EQ(server.tools(), std::vector<std::string>{"tell"});
    EXPECT_EQ(s.lastLaunched(), "Sent pause signal to agents");
}

} // namespace
} // namespace ovramac
