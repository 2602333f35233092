#include "RelayHarness.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// The real app and the real relay: what is typed into the relay opens terminals running stub
// agents, and the relay hears the replies.
class RelayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready());
        ASSERT_TRUE(harness.startRelay());
        ASSERT_TRUE(harness.startApp());
    }

    testing::XvfbDisplay display;
    testing::RelayHarness harness;
};

TEST_F(RelayEndToEnd, ASpokenCommandOpensATerminalAndIsAnswered) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("start claude in web and ask it to fix the tests"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "web", "claude", "fix the tests"}));
    const std::string status = "status (web): starting Claude Code";
    const std::string tell = "tell (Mac): Started Claude Code in web on your Mac.";
    ASSERT_TRUE(harness.relayPrinted(tell)) << harness.relayOutput();
    EXPECT_LT(harness.relayOutput().find(status), harness.relayOutput().find(tell));

    ASSERT_TRUE(harness.say("launch codex in the billing repo"));
    EXPECT_TRUE(
        harness.relayPrinted("tell (Mac): That project isn\u2019t in your approved Ovra Mac folders yet. "
                             "Approve it in the menu bar app first."))
        << harness.relayOutput();
}

TEST_F(RelayEndToEnd, ReconnectsWhenTheRelayComesBack) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("open api"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "api", "codex"}));
    const auto config =
        nlohmann::json::parse(PosixFileSystem().readFile(home / ".ovra/config.json").value_or(""));
    const std::string url = config["url"];
    const int port = std::stoi(url.substr(url.rfind(':') + 1));

    harness.relay->terminate();
    ASSERT_TRUE(testing::eventually([&] { return !harness.relay->isRunning(); }));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(harness.startRelay(port));
    ASSERT_TRUE(harness.say("open web"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "web", "claude"}));
    EXPECT_TRUE(harness.ovramac->isRunning());
}

} // namespace
} // namespace ovramac
