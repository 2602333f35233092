#include "ovramac/platform/qt/QtSettingsStore.h"
#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fixtures/TempDir.h"
#include "fixtures/UnwritableFolder.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

// A write says whether it reached the file; one that could not does not spoil the writes after it.
TEST(SettingsStoreWrites, SayWhetherTheyReachedTheFile) {
    testing::TempDir home;
    const auto file = home / "conf/OvraMac.conf";
    QtSettingsStore store(QString::fromStdString(file));
    ASSERT_TRUE(store.setBool("keepAwake", true));
    {
        const auto before = PosixFileSystem().readFile(file);
        const testing::UnwritableFolder folder(home / "conf");
        if (!folder.holds()) GTEST_SKIP() << "cannot make a folder refuse writes here";
        const auto refused = store.setString("terminal", "tmux");
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.error, "cannot write " + file);
        EXPECT_FALSE(store.setBool("keepAwake", false));
        EXPECT_EQ(PosixFileSystem().readFile(file), before);
    }
    EXPECT_TRUE(store.setBool("keepAwake", false));
    EXPECT_EQ(QtSettingsStore(QString::fromStdString(file)).boolValue("keepAwake"), false);
}

} // namespace
} // namespace ovramac
