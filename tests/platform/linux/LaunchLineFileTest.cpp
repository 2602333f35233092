#include "ovramac/platform/linux/LaunchLineFile.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/ScopedEnvironment.h"
#include "fixtures/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

namespace fs = std::filesystem;

class LaunchLineFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        environment.set("XDG_RUNTIME_DIR", runtime);
    }
    static mode_t modeOf(const std::string& path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    testing::TempDir dir;
    std::string runtime = dir / "run";
    testing::ScopedEnvironment environment;
};

// The file and its folder are the user's alone; the reading line gives back the line byte for
// byte, trailing line breaks included, and leaves no file behind.
TEST_F(LaunchLineFileTest, HandsTheLineOverWholeAndPrivately) {
    const std::string line =
        "printf '%s' " + shellQuoted("it's \"$HOME\" `x` \xff\n\n") + " > " + shellQuoted(dir / "out");
    const auto written = LaunchLineFile::write(line);
    ASSERT_FALSE(written.path.empty()) << written.error;
    EXPECT_EQ(fs::path(written.path).parent_path(), fs::path(runtime + "/ovramac-lines"));
    EXPECT_EQ(modeOf(written.path), 0600U);
    EXPECT_EQ(modeOf(runtime + "/ovramac-lines"), 0700U);

    PosixProcessRunner processes;
    ASSERT_TRUE(processes.readOutput({"/bin/sh", {"-c", LaunchLineFile::readingLine(written.path)}}));
    EXPECT_EQ(processes.readOutput({"/bin/cat", {dir / "out"}}), "it's \"$HOME\" `x` \xff\n\n");
    EXPECT_FALSE(fs::exists(written.path));
}

// A runtime folder others may enter is not used; the fallback in /tmp is the user's own.
TEST_F(LaunchLineFileTest, NeverUsesAFolderOthersMayEnter) {
    fs::permissions(runtime, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    const auto folder = LaunchLineFile::folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(folder->starts_with(runtime));
    EXPECT_EQ(modeOf(*folder) & 077, 0U);
}

// Another user made the shared folder first, in a folder anyone may write: the file goes into
// the app's own folder under the home instead, and the launch goes on.
TEST_F(LaunchLineFileTest, AnotherUsersFolderInTmpIsPassedOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder as another user";
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    const auto temporary = dir / "tmp";
    fs::create_directories(temporary);
    // nobody passes through the test's folder to the one anyone may write.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const auto taken = temporary + "/ovramac-" + std::to_string(::getuid());
    PosixProcessRunner processes;
    // As nobody: a folder it owns, that it may change whenever it likes.
    ASSERT_TRUE(processes.readOutput(
        {"/usr/sbin/runuser", {"-u", "nobody", "--", "/bin/mkdir", "-m", "0777", taken}}));
    struct stat status {};
    ASSERT_EQ(::lstat(taken.c_str(), &status), 0);
    ASSERT_NE(status.st_uid, ::getuid());

    const auto home = dir / "home";
    fs::create_directories(home);
    std::string error;
    const auto folder = LaunchLineFile::folderIn(temporary, home, &error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(*folder, home + "/.ovra/run");
    EXPECT_EQ(modeOf(*folder), 0700U);
    EXPECT_EQ(modeOf(home + "/.ovra"), 0700U);
    fs::remove_all(taken);
}

} // namespace
} // namespace ovramac
