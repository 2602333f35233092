/*
 * Runs a guard against real child processes and checks that switching it on holds one child, and
 * that switching it off or destroying it ends that child. Each test builds its guard as a local,
 * so it is destroyed before TearDown polls for leftovers. That wait also lets the next test count
 * sleep children from zero.
 */
#include "ovramac/platform/mac/SleepGuard.h"

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/ProcessTable.h"

#include <csignal>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::eventually;
using testing::liveChildrenNamed;
using testing::zombieChildren;

// A harmless child stands in for the keep-awake program.
const KeepAwakeProgram sleeper{{"/bin/sleep", {"1000"}}, StandardInput::inherited};

class SleepGuardTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Every child this test started is gone and reaped.
        EXPECT_TRUE(eventually([] { return liveChildrenNamed("sleep").empty(); }));
        EXPECT_TRUE(eventually([] { return zombieChildren().empty(); }));
    }

    PosixProcessRunner processes;
};

TEST_F(SleepGuardTest, TwoActivationsKeepOneChild) {
    SleepGuard guard(processes, sleeper);
    EXPECT_FALSE(guard.isActive());
    guard.setActive(true);
    guard.setActive(true);
    EXPECT_TRUE(guard.isActive());
    EXPECT_EQ(liveChildrenNamed("sleep").size(), 1U);
    guard.setActive(false);
    EXPECT_FALSE(guard.isActive());
}

TEST_F(SleepGuardTest, DeactivatingAFreshGuardDoesNothing) {
    SleepGuard guard(processes, sleeper);
    guard.setActive(false);
    EXPECT_FALSE(guard.isActive());
    EXPECT_TRUE(liveChildrenNamed("sleep").empty());
}

TEST_F(SleepGuardTest, AChildKilledFromOutsideIsReplaced) {
    SleepGuard guard(processes, sleeper);
    guard.setActive(true);
    const auto first = liveChildrenNamed("sleep");
    // Stops here on an empty list, since the next line reads its first element.
    ASSERT_EQ(first.size(), 1U);
    ::kill(first[0], SIGKILL);
    // Polled because the death shows up asynchronously; activating before the guard sees it could
    // leave the dead child counted as running.
    EXPECT_TRUE(eventually([&] { return !guard.isActive(); }));

    guard.setActive(true);
    EXPECT_TRUE(guard.isActive());
    const auto second = liveChildrenNamed("sleep");
    ASSERT_EQ(second.size(), 1U);
    EXPECT_NE(second[0], first[0]);
}

TEST_F(SleepGuardTest, AMissingProgramLeavesItInactive) {
    SleepGuard guard(processes, {{"/nonexistent/caffeinate", {"-i", "-d"}}, StandardInput::inherited});
    guard.setActive(true);
    EXPECT_FALSE(guard.isActive());
}

TEST_F(SleepGuardTest, DestroyingAnActiveGuardEndsItsChild) {
    {
        // The inner scope destroys the guard while still active, with no setActive(false), so only
        // its destructor can end the child awaited below.
        SleepGuard guard(processes, sleeper);
        guard.setActive(true);
        ASSERT_EQ(liveChildrenNamed("sleep").size(), 1U);
    }
    EXPECT_TRUE(eventually([] { return liveChildrenNamed("sleep").empty(); }));
}

} // namespace
} // namespace ovramac
