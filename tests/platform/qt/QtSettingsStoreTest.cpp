#include "ovramac/platform/qt/QtSettingsStore.h"
#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fixtures/TempDir.h"
#include "fixtures/UnwritableFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <system_error>
#include <unistd.h>

namespace ovramac {
namespace {

// What the system says when a file cannot be made in `folder`.
std::string whyNoFileIn(const std::string& folder) {
    const auto probe = folder + "/.why";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return "";
    }
    return std::generic_category().message(errno);
}

// A write says whether it reached the file, in the system's words; one that could not is read by
// nobody afterwards (the process shares one copy of the file among its QSettings) and goes to the
// file with no later write.
TEST(SettingsStoreWrites, SayWhetherTheyReachedTheFileAndLeaveNoTraceWhenNot) {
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
        EXPECT_EQ(refused.error, whyNoFileIn(home / "conf"));
        EXPECT_FALSE(store.setBool("keepAwake", false));
        EXPECT_EQ(PosixFileSystem().readFile(file), before);
        EXPECT_EQ(store.stringValue("terminal"), std::nullopt);
        EXPECT_EQ(store.boolValue("keepAwake"), true);
        EXPECT_EQ(QtSettingsStore(QString::fromStdString(file)).stringValue("terminal"), std::nullopt);
        EXPECT_EQ(QtSettingsStore(QString::fromStdString(file)).boolValue("keepAwake"), true);
    }
    EXPECT_TRUE(store.setBool("notifyOnPhoneLaunches", false));
    const auto text = PosixFileSystem().readFile(file).value_or("");
    EXPECT_EQ(text.find("terminal"), std::string::npos) << text;
    EXPECT_NE(text.find("keepAwake=true"), std::string::npos) << text;
    EXPECT_TRUE(store.setBool("keepAwake", false));
    EXPECT_EQ(QtSettingsStore(QString::fromStdString(file)).boolValue("keepAwake"), false);
}

} // namespace
} // namespace ovramac
