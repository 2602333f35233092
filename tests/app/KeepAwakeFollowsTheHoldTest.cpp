#include "ovramac/platform/linux/DBusKeepAwakeHolder.h"

#include "fakes/dbus/FakeLogin1.h"
#include "fixtures/CompanionFixture.h"
#include "fixtures/PrivateBus.h"

#include <QSignalSpy>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeLogin1;
using testing::PrivateBus;

// The state object's keep-awake row follows the holder when its hold changes on its own.
class KeepAwakeFollowsTheHold : public CompanionFixture {
protected:
    void SetUp() override {
        settings.setBool("keepAwakeOnlyWhileActive", false);
        settings.setBool("remoteLauncherEnabled", false);
    }

    // Outlive the state object, which TearDown ends.
    PrivateBus bus;
    DBusKeepAwakeHolder dbusHolder{bus.connect(), bus.connect()};
};

TEST_F(KeepAwakeFollowsTheHold, AChildThatEndsIsNoticedWithoutAPass) {
    auto& s = start();
    ASSERT_TRUE(s.sleepGuardActive());
    QSignalSpy changed(&s.keepAwakePolicy(), &KeepAwakePolicy::heldChanged);
    *processes.owned.back() = false; // caffeinate ended on its own
    EXPECT_TRUE(waitFor([&] { return !s.sleepGuardActive(); }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(s.isListening());
}

TEST_F(KeepAwakeFollowsTheHold, AGrantedThenLostInhibitorShowsAtOnce) {
    ASSERT_TRUE(bus.running());
    FakeLogin1 login1(bus.connect());
    keepAwake = &dbusHolder;
    auto& s = start();
    // Asked for at start, granted a moment later: no pass runs in between.
    EXPECT_TRUE(waitFor([&] { return s.sleepGuardActive(); }));
    login1.dropAll();
    EXPECT_TRUE(waitFor([&] { return !s.sleepGuardActive(); }));
}

} // namespace
} // namespace ovramac
