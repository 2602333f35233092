/*
 * Runs the file system class on real files in a directory of the test's own, and compares what it
 * reports with what the standard library wrote or finds there. The last test covers the home
 * directory, which depends on the process environment and so has to put that back afterwards.
 */
#include "ovramac/platform/PosixFileSystem.h"

#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
protected:
    TempDir dir;
    PosixFileSystem fileSystem;
};

TEST_F(PosixFileSystemTest, TellsFilesDirectoriesAndExecutablesApart) {
    const auto plain = dir / "plain";
    const auto tool = dir / "tool";
    std::ofstream(plain) << "x";
    std::ofstream(tool) << "#!/bin/sh\n";
    ::chmod(tool.c_str(), 0755);
    fs::create_symlink(tool, dir / "link");

    EXPECT_TRUE(fileSystem.exists(plain));
    EXPECT_TRUE(fileSystem.exists(dir.path()));
    EXPECT_FALSE(fileSystem.exists(dir / "absent"));
    EXPECT_TRUE(fileSystem.isExecutable(tool));
    // The link is followed: the answer is about the tool it leads to.
    EXPECT_TRUE(fileSystem.isExecutable(dir / "link"));
    EXPECT_FALSE(fileSystem.isExecutable(dir / "absent"));
    // Root passes the test for any file with an execute bit; a plain file has none.
    EXPECT_FALSE(fileSystem.isExecutable(plain));
}

TEST_F(PosixFileSystemTest, ReadsWholeFilesAndNothingElse) {
    // Large, and with a zero byte in the middle, so a read that stops after one buffer or at the
    // end of a C string would come back short.
    std::string big(200000, 'a');
    big[123456] = '\0';
    std::ofstream(dir / "big", std::ios::binary) << big;
    EXPECT_EQ(fileSystem.readFile(dir / "big"), big);
    EXPECT_EQ(fileSystem.readFile(dir / "absent"), std::nullopt);
    // A directory can be opened for reading on POSIX systems, but it has no contents to give, so
    // the result is nothing and not an empty string.
    EXPECT_EQ(fileSystem.readFile(dir.path()), std::nullopt);
}

TEST_F(PosixFileSystemTest, CreatesNestedDirectories) {
    EXPECT_TRUE(fileSystem.createDirectories(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // Directories that are already there count as success, so callers can ask again without
    // checking first.
    EXPECT_TRUE(fileSystem.createDirectories(dir / "a/b/c"));
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(fileSystem.createDirectories(dir / "file/sub"));
}

TEST_F(PosixFileSystemTest, ReplacesAFileWholeAndLeavesNoTemporaryBehind) {
    const auto target = dir / "target.json";
    // The first text is longer than the second, so writing over it in place would leave its tail
    // behind and show up below.
    ASSERT_TRUE(fileSystem.replaceFileAtomically(target, "first, and longer"));
    ASSERT_TRUE(fileSystem.replaceFileAtomically(target, "second"));
    EXPECT_EQ(fileSystem.readFile(target), "second");
    // One entry means that target.json is alone in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The parent directory is not created on the way; that is a failure.
    EXPECT_FALSE(fileSystem.replaceFileAtomically(dir / "missing/target.json", "x"));
}

TEST(PosixFileSystemHome, FollowsHomeWithoutATrailingSlash) {
    const char* saved = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string original = saved ? saved : "";
    ::setenv("HOME", "/tmp/some home/", 1);
    EXPECT_EQ(PosixFileSystem().homeDirectory(), "/tmp/some home");
    ::unsetenv("HOME");
    EXPECT_FALSE(PosixFileSystem().homeDirectory().empty()); // from the user database
    // If HOME was not set before, the unsetenv above has already restored that state.
    if (saved) ::setenv("HOME", original.c_str(), 1);
}

} // namespace
} // namespace ovramac
