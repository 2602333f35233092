#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fixtures/ProcessTable.h"
#include "fixtures/TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::eventually;
using testing::liveChildrenNamed;
using testing::zombieChildren;

TEST(PosixProcessRunnerTest, ReadsStandardOutputToTheEndAndDropsStandardError) {
    PosixProcessRunner processes;
    EXPECT_EQ(processes.readOutput({"/bin/sh", {"-c", "printf 'a\\0b'; echo oops >&2; printf c"}}),
              std::string("a\0bc", 4));
    EXPECT_EQ(processes.readOutput({"/nonexistent/ps", {}}), std::nullopt);
    EXPECT_TRUE(zombieChildren().empty());
}

TEST(PosixProcessRunnerTest, ReapsDetachedChildren) {
    PosixProcessRunner processes;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(processes.startDetached({"/bin/true", {}}));
    // A start that failed says why, in the system's words.
    const auto missing = processes.startDetached({"/nonexistent/osascript", {"-e", "x"}});
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(eventually([] { return zombieChildren().empty() && liveChildrenNamed("true").empty(); }));
}

// A thread per child ran out of threads (and threw) after a few hundred terminals.
TEST(PosixProcessRunnerTest, ManyLiveDetachedChildrenShareOneReaper) {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    PosixProcessRunner processes;
    ASSERT_TRUE(processes.startDetached({"/bin/true", {}}));
    const auto before = threads();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(processes.startDetached({"/bin/sleep", {"1"}}));
    EXPECT_LE(threads(), before);
    EXPECT_TRUE(eventually([] { return zombieChildren().empty() && liveChildrenNamed("sleep").empty(); },
                           std::chrono::seconds(20)));
}

TEST(PosixProcessRunnerTest, OwnedChildrenAreEndedWithTheirWholeGroup) {
    testing::TempDir dir;
    const auto pidFile = dir / "grandchild";
    PosixProcessRunner processes;
    // A wrapper with a child of its own, like systemd-inhibit running sleep.
    auto child = processes.startOwned(
        {"/bin/sh", {"-c", "/bin/sleep 1000 & echo $! > '" + pidFile + "'; wait"}}, StandardInput::inherited);
    ASSERT_NE(child, nullptr);
    std::optional<std::string> grandchild;
    ASSERT_TRUE(eventually([&] {
        grandchild = PosixFileSystem().readFile(pidFile);
        return grandchild && grandchild->ends_with('\n');
    }));
    const auto pid = static_cast<pid_t>(std::stol(*grandchild));
    EXPECT_TRUE(child->isRunning());
    child->terminate();
    EXPECT_TRUE(eventually([&] { return !child->isRunning(); }));
    // The grandchild was in the group too: no orphaned sleep is left behind.
    EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }));
}

TEST(PosixProcessRunnerTest, AChildWaitingOnHeldInputEndsWhenWeLetGo) {
    PosixProcessRunner processes;
    auto child = processes.startOwned({"/bin/sh", {"-c", "read -r _"}}, StandardInput::heldOpenByUs);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isRunning());
    // Dropping the handle closes our end of its input, as the app's death would.
    child.reset();
    EXPECT_TRUE(eventually([] { return liveChildrenNamed("sh").empty() && zombieChildren().empty(); }));
}

} // namespace
} // namespace ovramac
