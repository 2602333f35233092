#include "ovramac/app/ServerLink.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/TestFileSystem.h"
#include "fakes/TestLoopClock.h"
#include "fixtures/TempDir.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::FakeOvraServer;

// The link on its own, against a fake server, with hooks that note what it asked of the app.
class ServerLinkTest : public ::testing::Test {
protected:
    ~ServerLinkTest() override {
        link.reset();
        server.release();
        QCoreApplication::processEvents();
        server.stop();
    }

    void writeConfig() {
        std::filesystem::create_directories(home / ".ovra");
        std::ofstream(home / ".ovra/config.json")
            << nlohmann::json{{"url", server.url()}, {"key", "k"}}.dump();
        ::chmod((home / ".ovra/config.json").c_str(), 0600);
    }
    ServerLink& start() {
        ServerLink::Hooks hooks{[this] { ++passes; },
                                [this](const std::string& spoken, PhoneDialogue::Budget& budget) {
                                    heard.push_back(spoken);
                                    if (budget.launches == 0) {
                                        ++budget.skippedLaunches;
                                        return std::vector<PhoneDialogue::Call>{};
                                    }
                                    --budget.launches;
                                    return std::vector<PhoneDialogue::Call>{
                                        {"tell", PhoneDialogue::tellArguments("heard " + spoken)}};
                                }};
        link = std::make_unique<ServerLink>(fileSystem, network, timing, clock, nullptr, std::move(hooks));
        link->startListening();
        return *link;
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    std::vector<std::string> tells() const {
        std::vector<std::string> spoken;
        for (const auto& r : server.requests())
            if (r.tool == "tell") spoken.push_back(r.arguments["spoken"]);
        return spoken;
    }

    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    QNetworkAccessManager network;
    LoopTiming timing{30ms, 60ms, 2000ms};
    testing::TestLoopClock clock;
    FakeOvraServer server;
    std::unique_ptr<ServerLink> link;
    int passes = 0;
    std::vector<std::string> heard;
};

TEST_F(ServerLinkTest, WithoutAConfigAsksForSetupAndRunsNoPass) {
    auto& s = start();
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    QSignalSpy ended(&s, &ServerLink::passEnded);
    ASSERT_TRUE(waitFor([&] { return ended.count() >= 2; }));
    EXPECT_EQ(s.statusMessage(), "Run npx getovra to configure ~/.ovra/config.json");
    EXPECT_EQ(passes, 0);
    EXPECT_TRUE(server.requests().empty());
}

// Each distinct text is handed over once, in order, and what the app answers goes out in that
// order before the line about skipped launches.
TEST_F(ServerLinkTest, HandsEachTextOverOnceAndSendsTheAnswersInOrder) {
    std::atomic<bool> answered{false};
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said({"one", "two", "one", "three", "four"});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return tells().size() == 4; })) << tells().size();
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(tells(), (std::vector<std::string>{
                           "heard one", "heard two", "heard three",
                           "Skipped 1 launch: Ovra Mac starts at most 3 per message and 10 per minute."}));
    EXPECT_TRUE(s.serverConnected());
    EXPECT_EQ(s.statusMessage(), "Connected \u00b7 iPhone idle");
    EXPECT_GE(passes, 1);
}

TEST_F(ServerLinkTest, AStoppedLinkAsksNothingMore) {
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1; }));
    QSignalSpy listening(&s, &ServerLink::listeningChanged);
    s.stopListening();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(listening.count(), 1);
    // The loop has ended within the stop: whatever the held call now finishes with reaches nobody.
    const auto asked = server.requests().size();
    server.release();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_TRUE(heard.empty());
}

TEST_F(ServerLinkTest, APauseNoticeSaysWhetherTheServerTookIt) {
    server.setScript(FakeOvraServer::idle);
    ServerLink s(fileSystem, network, timing, clock, nullptr, {});
    EXPECT_EQ(QCoro::waitFor(s.signalPause()), std::nullopt);
    writeConfig();
    EXPECT_EQ(QCoro::waitFor(s.signalPause()), true);
    EXPECT_EQ(tells(), std::vector<std::string>{"Paused all agents from your Mac menu bar."});
    server.setScript([](const FakeOvraServer::Request&) { return FakeOvraServer::Reply{500, "{}"}; });
    EXPECT_EQ(QCoro::waitFor(s.signalPause()), false);
}

} // namespace
} // namespace ovramac
