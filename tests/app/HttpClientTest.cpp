// Calls cut short while the server resets the same connection must not leave the client unable
// to reach the server again.

#include "ovramac/app/HttpClient.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/ToolCall.h"

#include "fakes/FaultyOvraServer.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

namespace ovramac {
namespace {

using testing::FaultyOvraServer;
using namespace std::chrono_literals;

// Qt 6.4 can keep its cached connections to a host unusable for good when a reply is aborted
// within a moment of the server resetting that connection: later requests are queued and never
// sent. Races the two, with the reset moved across the abort in small steps, and after each race
// asks the same server for a good answer. One question may be lost to find out (it is never
// sent, and waits out a short bound of its own); the next one, a second later as the loop's next
// pass would be, must be answered. No call may hold the main thread: Qt's network thread can wait
// on it, and then any wait for that thread takes Qt's five seconds.
TEST(HttpClientTest, ReachesTheServerAfterAbortsRacingResets) {
    constexpr auto bound = 20ms;
    std::atomic<int> race{0};
    FaultyOvraServer server([&](const std::string& tool, int) {
        if (tool != "presence")
            return FaultyOvraServer::Answer{200, R"({"result":{"structuredContent":{}}})"};
        // From 1.5 ms before the abort to 1.5 ms after it, in 0.1 ms steps.
        FaultyOvraServer::Answer reset;
        reset.fault = FaultyOvraServer::Fault::resetAfter;
        reset.delay = bound - 1500us + 100us * (race % 31);
        return reset;
    });
    QNetworkAccessManager network;
    const auto http = std::make_shared<HttpClient>(network, LoopClock::real());
    const QUrl url(QString::fromStdString(server.url()));
    const auto call = [&](const std::string& tool, std::chrono::milliseconds timeout) {
        const auto started = std::chrono::steady_clock::now();
        auto answer =
            QCoro::waitFor(ToolCall::send(http, url, "k", tool, nlohmann::json::object(), timeout, {}))
                .content;
        EXPECT_LT(std::chrono::steady_clock::now() - started, timeout + 3s) << "the main thread was held";
        return answer;
    };
    int lost = 0;
    for (; race < 400; ++race) {
        call("presence", bound);
        // Answered within milliseconds when it is sent; a slow answer counts as lost.
        if (call("tell", 300ms)) continue;
        ++lost;
        // As the loop's next pass would, once the client is ready to start afresh.
        // (A question lost without a stall leaves nothing to wait for.)
        (void)QTest::qWaitFor([&] { return http->startsFresh(); }, 3000);
        ASSERT_EQ(call("tell", 2s), nlohmann::json::object())
            << "the server stayed out of reach after race " << race;
    }
    // How often the race left Qt's connections unusable.
    std::cout << "stalls: " << lost << " in " << race << " races\n";
}

} // namespace
} // namespace ovramac
