/*
 * Checks when the holder takes, loses and gives back its keep-awake, by running it against fake
 * login1 and screen saver services on a private bus. A test starts the services it wants, makes a
 * holder, calls hold() and then spins the event loop until the replies are in. The fakes show what
 * the bus side saw, while isHeld(), isUnavailable() and the change counter show what the holder
 * tells the app. Two tables cover which services answer and how a standing hold is lost; the last
 * test kills a holder in a separate process.
 */
#include "ovramac/platform/linux/DBusKeepAwakeHolder.h"

#include "fakes/dbus/FakeLogin1.h"
#include "fakes/dbus/FakeScreenSaver.h"
#include "fixtures/PrivateBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::FakeLogin1;
using testing::FakeScreenSaver;
using testing::PrivateBus;

// Runs the event loop while it waits, since bus messages are handled there; a plain sleep would
// leave them unread. It returns as soon as the condition is true, and false after 20 seconds.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 20000);
}

// The holder against fake login1 and screen saver services on a private bus.
class DBusKeepAwake : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }

    // Both of the holder's connections lead to the same private bus. The fixture owns the holder,
    // so the reference is good until the next call or a reset.
    DBusKeepAwakeHolder& makeHolder() {
        holder = std::make_unique<DBusKeepAwakeHolder>(bus.connect(), bus.connect());
        holder->setOnChange([this] { ++changes; });
        return *holder;
    }
    void startLogin1() {
        login1 = std::make_unique<FakeLogin1>(bus.connect());
        ASSERT_TRUE(login1->registered());
    }
    void startScreenSaver() {
        screenSaver = std::make_unique<FakeScreenSaver>(bus.connect());
        ASSERT_TRUE(screenSaver->registered());
    }
    // True when no question is open, which says nothing about the answer: it also holds after a
    // refusal.
    bool settled() const { return !holder->asking(); }

    // Declared first so that it is destroyed last, after the holder and the fakes that are
    // connected to it.
    PrivateBus bus;
    std::unique_ptr<FakeLogin1> login1;
    std::unique_ptr<FakeScreenSaver> screenSaver;
    std::unique_ptr<DBusKeepAwakeHolder> holder;
    int changes = 0;
};

TEST_F(DBusKeepAwake, HoldsBothInhibitorsExactlyWhileActive) {
    startLogin1();
    startScreenSaver();
    auto& h = makeHolder();
    EXPECT_FALSE(h.isHeld());
    h.hold();
    // One service is enough for isHeld(), so the test also waits for settled() before it counts on
    // both inhibitors.
    ASSERT_TRUE(waitFor([&] { return settled() && h.isHeld(); }));
    EXPECT_EQ(login1->held(), 1);
    EXPECT_EQ(screenSaver->inhibited().size(), 1U);
    ASSERT_EQ(login1->calls().size(), 1U);
    EXPECT_EQ(login1->calls()[0].what, "sleep:idle");
    EXPECT_EQ(login1->calls()[0].who, "OvraMac");
    EXPECT_FALSE(login1->calls()[0].why.isEmpty());
    EXPECT_EQ(login1->calls()[0].mode, "block");
    EXPECT_GE(changes, 1);

    // Asking again while held takes nothing more.
    h.hold();
    // Checked without running the loop: a new question would still be open at this point.
    EXPECT_FALSE(h.asking());
    EXPECT_EQ(login1->calls().size(), 1U);

    h.release();
    EXPECT_FALSE(h.isHeld());
    // A login1 inhibitor is a file descriptor that ends when closed, so this is checked at once.
    // The screen saver has to be told by a message, hence the wait below.
    EXPECT_EQ(login1->held(), 0);
    ASSERT_TRUE(waitFor([&] { return screenSaver->inhibited().empty(); }));
    // What was handed out must be handed back, the same values in the same order.
    EXPECT_EQ(screenSaver->unInhibited(), screenSaver->given());
}

TEST_F(DBusKeepAwake, AReleaseWhileAskingGivesBackWhatArrivesLater) {
    startLogin1();
    startScreenSaver();
    auto& h = makeHolder();
    h.hold();
    // The loop has not run since hold(), so the replies are still to be handled when the release
    // comes.
    h.release();
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_FALSE(h.isHeld());
    // isHeld() alone would not show a grant that arrived late and was kept, so the services
    // themselves are asked.
    EXPECT_TRUE(waitFor([&] { return login1->held() == 0 && screenSaver->inhibited().empty(); }));
    EXPECT_EQ(login1->calls().size(), 1U);
    EXPECT_EQ(screenSaver->unInhibited(), screenSaver->given());
}

TEST_F(DBusKeepAwake, DestroyingTheHolderReleases) {
    startLogin1();
    startScreenSaver();
    makeHolder().hold();
    ASSERT_TRUE(waitFor([&] { return settled() && holder->isHeld(); }));
    holder.reset();
    EXPECT_EQ(login1->held(), 0);
    EXPECT_TRUE(waitFor([&] { return screenSaver->inhibited().empty(); }));
}

// An absent service is not on the bus at all; a failing one is there but answers with an error.
enum class Service { absent, failing, working };

struct ServiceCase {
    const char* name;
    Service login1;
    Service screenSaver;
    bool held;
};

class DBusKeepAwakeServices : public DBusKeepAwake, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(DBusKeepAwakeServices, AreHeldOnlyWhereOneAnswered) {
    const auto& c = GetParam();
    if (c.login1 != Service::absent) startLogin1();
    if (c.screenSaver != Service::absent) startScreenSaver();
    // Set before hold(), so that the first question already meets the refusal.
    if (c.login1 == Service::failing)
        login1->failWith = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    if (c.screenSaver == Service::failing)
        screenSaver->failWith = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
    auto& h = makeHolder();
    h.hold();
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(h.isHeld(), c.held);
    // Without a hold, nothing on the bus can give one: that is news too.
    EXPECT_EQ(h.isUnavailable(), !c.held);
    // The outcome is told once, not once per service: two refusals still make one change.
    EXPECT_EQ(changes, 1);
    if (login1) {
        EXPECT_EQ(login1->held(), c.login1 == Service::working ? 1 : 0);
    }
}

// A hold is expected wherever at least one service works. Both working together is covered by the
// first test.
INSTANTIATE_TEST_SUITE_P(
    Table, DBusKeepAwakeServices,
    ::testing::Values(ServiceCase{"neither", Service::absent, Service::absent, false},
                      ServiceCase{"bothRefuse", Service::failing, Service::failing, false},
                      ServiceCase{"login1RefusesNoScreenSaver", Service::failing, Service::absent, false},
                      ServiceCase{"login1Only", Service::working, Service::absent, true},
                      ServiceCase{"login1DespiteScreenSaverError", Service::working, Service::failing, true},
                      ServiceCase{"screenSaverOnly", Service::absent, Service::working, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What takes a standing hold away from outside, and the one service that held it.
struct LossCase {
    const char* name;
    // Only the service named here is started, so losing it leaves no other hold to fall back on.
    bool byLogin1;
    void (*lose)(DBusKeepAwake& test);
};

class DBusKeepAwakeLoss : public DBusKeepAwake, public ::testing::WithParamInterface<LossCase> {
public:
    // The fixture's members are protected, so they can be reached only through the derived type.
    // The cast is valid because the test passes itself, an object of that type.
    static void forget(DBusKeepAwake& test) { static_cast<DBusKeepAwakeLoss&>(test).login1->dropAll(); }
    static void leave(DBusKeepAwake& test) { static_cast<DBusKeepAwakeLoss&>(test).screenSaver->leave(); }
    static void stopBus(DBusKeepAwake& test) { static_cast<DBusKeepAwakeLoss&>(test).bus.stop(); }
};

TEST_P(DBusKeepAwakeLoss, ShowsAtOnce) {
    const auto& c = GetParam();
    if (c.byLogin1) {
        startLogin1();
    } else {
        startScreenSaver();
    }
    auto& h = makeHolder();
    h.hold();
    ASSERT_TRUE(waitFor([&] { return h.isHeld(); }));
    // Taking the hold has already counted changes, so the loss is measured from here and must add
    // exactly one.
    const int before = changes;
    c.lose(*this);
    EXPECT_TRUE(waitFor([&] { return !h.isHeld(); }));
    EXPECT_EQ(changes, before + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, DBusKeepAwakeLoss,
                         ::testing::Values(LossCase{"login1ForgetsTheInhibitor", true,
                                                    DBusKeepAwakeLoss::forget},
                                           LossCase{"screenSaverLeaves", false, DBusKeepAwakeLoss::leave},
                                           LossCase{"sessionBusGone", false, DBusKeepAwakeLoss::stopBus}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DBusKeepAwake, AServiceThatStartsLateIsAskedAtOnce) {
    auto& h = makeHolder();
    h.hold();
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_FALSE(h.isHeld());
    EXPECT_TRUE(h.isUnavailable());
    const int before = changes;
    // hold() is not called again: the earlier request still stands, and the service's appearance
    // alone must lead to the question.
    startLogin1();
    EXPECT_TRUE(waitFor([&] { return h.isHeld() && login1->held() == 1; }));
    EXPECT_FALSE(h.isUnavailable());
    // No longer unavailable once it is asked, then held.
    EXPECT_EQ(changes, before + 2);
    h.release();
    EXPECT_FALSE(h.isUnavailable());
}

// The real holder in a process of its own, on the buses the environment names.
TEST_F(DBusKeepAwake, AKilledHolderReleasesTheInhibitor) {
    startLogin1();
    startScreenSaver();
    QProcess holderProcess;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The child finds its buses through these two variables, so both have to point at the private
    // one, or it would reach the machine's own.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    holderProcess.setProcessEnvironment(environment);
    holderProcess.start(QStringLiteral(OVRAMAC_KEEP_AWAKE_HOLDER), {});
    ASSERT_TRUE(holderProcess.waitForStarted(20000));
    // The holder lives in another process and cannot be asked, so the fakes tell when both
    // inhibitors are taken.
    ASSERT_TRUE(waitFor([&] { return login1->held() == 1 && screenSaver->inhibited().size() == 1; }));
    holderProcess.kill(); // SIGKILL: it never gets to release anything
    ASSERT_TRUE(holderProcess.waitForFinished(20000));
    // The system closes a killed process's descriptors, so the inhibitor ends without any code of
    // the holder running.
    EXPECT_TRUE(waitFor([&] { return login1->held() == 0; }));
}

} // namespace
} // namespace ovramac
