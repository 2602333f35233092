#include "ovramac/platform/linux/Login1WakeNotice.h"

#include "fakes/dbus/FakeLogin1.h"
#include "fixtures/CompanionFixture.h"
#include "fixtures/PrivateBus.h"
#include "fixtures/TimeFactor.h"

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeLogin1;
using testing::FakeOvraServer;
using testing::PrivateBus;
using namespace std::chrono_literals;

// The state object hears login1's sleep notices from a fake on a private bus.
class WakeAfterSleep : public CompanionFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        ASSERT_TRUE(login1.registered());
        wakeNotice = &notice;
        // Only a wake can end the listen in flight early.
        timing.requestTimeout = 20s;
        server.setScript(FakeOvraServer::holding("listen"));
        writeConfig();
    }

    // Outlive the state object, which TearDown ends.
    PrivateBus bus;
    FakeLogin1 login1{bus.connect()};
    Login1WakeNotice notice{bus.connect()};
};

TEST_F(WakeAfterSleep, AbortsTheListenInFlightAndAsksForPresenceAtOnce) {
    start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1 && server.open() == 1; }, 20000));
    ASSERT_EQ(server.count("presence"), 1U);

    // Going to sleep changes nothing; waking starts the pass.
    login1.sendPrepareForSleep(true);
    login1.sendPrepareForSleep(false);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return server.count("presence") == 2; }, 20000));
    const auto took = requestsFor("presence")[1].receivedAt - signalled;
    EXPECT_LT(took, testing::slowed(1s));
    RecordProperty("presenceAfterWakeMicroseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    // The new pass goes on to listen while the old exchange is still held by the server.
    EXPECT_TRUE(waitFor([&] { return server.count("listen") == 2; }, 20000));
    EXPECT_EQ(server.count("presence"), 2U);
}

// Anyone on the system bus may send a signal in login1's form: only login1's own wakes the app.
TEST(Login1Wake, IsHeardFromLogin1Only) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    FakeLogin1 login1{bus.connect()};
    ASSERT_TRUE(login1.registered());
    auto system = bus.connect();
    Login1WakeNotice notice{system};
    int woke = 0;
    notice.setOnWake([&] { ++woke; });
    auto stranger = bus.connect();
    auto wake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("PrepareForSleep"));
    wake << false;
    stranger.send(wake);
    // Answered after the signal reached the notice's connection, which hands it on in order.
    auto ping =
        QDBusMessage::createMethodCall(system.baseService(), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    stranger.call(ping, QDBus::Block, 20000);
    QCoreApplication::processEvents();
    EXPECT_EQ(woke, 0);
    login1.sendPrepareForSleep(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woke == 1; }, 20000));
}

} // namespace
} // namespace ovramac
