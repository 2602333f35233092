/*
 * Runs PosixFileSystem against real files, links, pipes and devices in a temporary folder. Plain
 * queries and reads come first, then atomic replacement: its result, its clean-up after a failure
 * and the way it follows links. A parameterized suite puts things that are not regular files where
 * a file is expected and checks that reading, replacing and copying refuse them. Several checks
 * count or scan the folder's entries, so each test needs a folder of its own.
 */
#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fixtures/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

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
    // The link has no execute permission of its own to judge by; the answer comes from the tool it
    // leads to.
    fs::create_symlink(tool, dir / "link");

    EXPECT_TRUE(fileSystem.exists(plain));
    EXPECT_TRUE(fileSystem.exists(dir.path()));
    EXPECT_FALSE(fileSystem.exists(dir / "absent"));
    EXPECT_TRUE(fileSystem.isExecutable(tool));
    EXPECT_TRUE(fileSystem.isExecutable(dir / "link"));
    EXPECT_FALSE(fileSystem.isExecutable(dir / "absent"));
    // Root passes the test for any file with an execute bit; a plain file has none.
    EXPECT_FALSE(fileSystem.isExecutable(plain));
}

TEST_F(PosixFileSystemTest, ReadsWholeFilesAndNothingElse) {
    // The size and the zero byte at 123456 catch a reader that stops after one small buffer or
    // treats the content as a C string.
    std::string big(200000, 'a');
    big[123456] = '\0';
    std::ofstream(dir / "big", std::ios::binary) << big;
    EXPECT_EQ(fileSystem.readFile(dir / "big"), big);
    EXPECT_EQ(fileSystem.readFile(dir / "absent"), std::nullopt);
    EXPECT_EQ(fileSystem.readFile(dir.path()), std::nullopt);
}

TEST_F(PosixFileSystemTest, CreatesNestedDirectories) {
    EXPECT_TRUE(fileSystem.createDirectories(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // A directory that already exists counts as success, so callers need not check first; a
    // regular file in the middle of the path is a failure.
    EXPECT_TRUE(fileSystem.createDirectories(dir / "a/b/c"));
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(fileSystem.createDirectories(dir / "file/sub"));
}

TEST_F(PosixFileSystemTest, ReplacesAFileWholeAndLeavesNoTemporaryBehind) {
    const auto target = dir / "target.json";
    // The first text is the longer one on purpose: overwriting in place without truncating would
    // leave "second and longer".
    ASSERT_TRUE(fileSystem.replaceFileAtomically(target, "first, and longer"));
    ASSERT_TRUE(fileSystem.replaceFileAtomically(target, "second"));
    EXPECT_EQ(fileSystem.readFile(target), "second");
    // The one entry is the target itself, so any temporary file still there would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Replacing does not create the missing parent folder; it fails.
    EXPECT_FALSE(fileSystem.replaceFileAtomically(dir / "missing/target.json", "x"));
}

TEST_F(PosixFileSystemTest, AWritePastTheFileSizeLimitFailsAndLeavesNothingBehind) {
    // In a child of its own, so that a SIGXFSZ would kill only it and the limit stays there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The content is sixteen times the limit, so the write cannot complete and should end with
        // EFBIG.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status carries the result to the parent: 0 for a failure with the EFBIG
        // message, 1 for a write reported as done, 2 for any other error. Using _exit keeps the
        // child from running the exit handlers and flushing the buffers it copied from the test
        // process.
        const auto written =
            PosixFileSystem().replaceFileAtomically(dir / "big.json", std::string(65536, 'x'));
        ::_exit(written ? 1 : (written.error == std::generic_category().message(EFBIG) ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a death by signal has to stop the
    // test here.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Zero entries: neither a partial target nor a temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

TEST_F(PosixFileSystemTest, ReplacesWhatALinkLeadsToAndKeepsTheLink) {
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real/file") << "old";
    // A relative link is resolved from the folder it lies in, an absolute one from the root. The
    // chain second, first, real/file covers both kinds, and the new content must land at its end.
    fs::create_symlink("real/file", dir / "first");
    fs::create_symlink(dir / "first", dir / "second");
    ASSERT_TRUE(fileSystem.replaceFileAtomically(dir / "second", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_TRUE(fs::is_symlink(dir / "first"));
    EXPECT_EQ(fileSystem.readFile(dir / "real/file"), "new");
    // The replacement leaves the file readable and writable by its owner alone, whatever mode the
    // old one was created with.
    EXPECT_EQ((fs::status(dir / "real/file").permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PosixFileSystemTest, AGuardedReadIsBoundedAndTellsWhoMayChangeTheFile) {
    std::ofstream(dir / "file") << "12345";
    ::chmod((dir / "file").c_str(), 0640);
    // The limit is inclusive: five bytes fit a limit of 5. With a limit of 4 the file is reported
    // as too large and no bytes are handed over, not even the first four. Mode 0640 lets the group
    // read but not write, which is enough to count as readable by others.
    auto read = fileSystem.readGuarded(dir / "file", 5);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->bytes, "12345");
    EXPECT_FALSE(read->tooLarge);
    EXPECT_TRUE(read->ownedByUser);
    EXPECT_TRUE(read->readableByOthers);
    EXPECT_FALSE(read->writableByOthers);
    read = fileSystem.readGuarded(dir / "file", 4);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->tooLarge);
    EXPECT_TRUE(read->bytes.empty());
    // A FIFO in the file's place must not hang the app, and is said to be there; a folder is no
    // file either.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const auto& path : {dir / "fifo", dir.path()}) {
        read = fileSystem.readGuarded(path, 5);
        ASSERT_TRUE(read.has_value()) << path;
        EXPECT_TRUE(read->notRegular) << path;
        EXPECT_TRUE(read->bytes.empty());
    }
    // Only a missing path gives no result at all; the FIFO and the folder above give one with
    // notRegular set.
    EXPECT_EQ(fileSystem.readGuarded(dir / "missing", 5), std::nullopt);
}

// A link at `path` to a memory device. As root, to a node of the test's own beside it: a write
// that followed the link would otherwise replace the machine's /dev/null or /dev/zero.
void linkToDevice(const std::string& path, const std::string& name, unsigned minor) {
    std::string target = "/dev/" + name;
    if (::geteuid() == 0) {
        target = path + "." + name;
        // Device nodes are named by a major and a minor number; on Linux major 1 with minor 3 is
        // null and with minor 5 is zero. A failed assertion leaves only this helper, so the link
        // is then not made.
        ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
    }
    fs::create_symlink(target, path);
}

// What may stand where a file of the app's is expected: none of it is read, blocked on, written
// through or replaced.
struct NotAFileCase {
    std::string name;
    std::function<void(const std::string& path)> make;
    fs::file_type leftAs; // what the path leads to afterwards, untouched
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const NotAFileCase& c, std::ostream* out) {
    *out << c.name;
}

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {
protected:
    TempDir dir;
    PosixFileSystem fileSystem;
};

TEST_P(NotAFile, IsNeitherReadNorReplaced) {
    const auto& c = GetParam();
    const auto path = dir / "mac-projects.json";
    c.make(path);
    EXPECT_EQ(fileSystem.readFile(path), std::nullopt);
    const auto written = fileSystem.replaceFileAtomically(path, "[]");
    EXPECT_FALSE(written);
    // The message names the path the caller passed, even when a link there leads to something
    // else.
    EXPECT_EQ(written.error, path + " is not a regular file");
    // Copying has to refuse the source before anything appears under the destination's name.
    const auto copied = fileSystem.copyFileAtomically(path, dir / "aside");
    EXPECT_FALSE(copied);
    EXPECT_FALSE(fs::exists(dir / "aside"));
    // fs::status follows links, so for a link this is the type of its target. A replacement would
    // show up as a regular file.
    EXPECT_EQ(fs::status(path).type(), c.leftAs);
    // No temporary file was left beside it.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// The last argument names each test after its case, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFile,
    ::testing::Values(
        NotAFileCase{"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                     fs::file_type::fifo},
        NotAFileCase{"linkToAFifo",
                     [](const std::string& path) {
                         // The target's name ends in .fifo, so the scan for leftover .tmp files
                         // does not trip over it.
                         ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0600), 0);
                         fs::create_symlink(path + ".fifo", path);
                     },
                     fs::file_type::fifo},
        NotAFileCase{"linkToDevNull", [](const std::string& path) { linkToDevice(path, "null", 3); },
                     fs::file_type::character},
        NotAFileCase{"linkToDevZero", [](const std::string& path) { linkToDevice(path, "zero", 5); },
                     fs::file_type::character},
        NotAFileCase{"directory", [](const std::string& path) { fs::create_directory(path); },
                     fs::file_type::directory}),
    [](const auto& info) { return info.param.name; });

// A link whose target does not exist yet may be written through, which creates the target, but
// only when the target's folder belongs to the user.
TEST_F(PosixFileSystemTest, ALinkToAMissingFileIsWrittenOnlyInAFolderOfTheUsersOwn) {
    fs::create_directories(dir / "mine");
    fs::create_symlink(dir / "mine/projects.json", dir / "link");
    ASSERT_TRUE(fileSystem.replaceFileAtomically(dir / "link", "[]"));
    EXPECT_EQ(fileSystem.readFile(dir / "mine/projects.json"), "[]");

    // A folder of another user's: as root one made for nobody, otherwise the root folder.
    std::string theirs = "/";
    // Root owns the root folder, so for root that folder would pass as its own; user 65534 stands
    // for another owner.
    if (::geteuid() == 0) {
        theirs = dir / "theirs";
        fs::create_directories(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink(theirs + "/ovramac-test-missing.json", dir / "elsewhere");
    const auto written = fileSystem.replaceFileAtomically(dir / "elsewhere", "[]");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.error, dir / "elsewhere" + " leads to a folder that is not yours");
    // The refusal must come before the file is created in the other folder.
    EXPECT_FALSE(fs::exists(theirs + "/ovramac-test-missing.json"));
}

TEST(PosixFileSystemHome, FollowsHomeWithoutATrailingSlash) {
    const char* saved = std::getenv("HOME");
    // The value is copied before setenv runs, since changing the variable may invalidate the
    // pointer getenv returned.
    const std::string original = saved ? saved : "";
    ::setenv("HOME", "/tmp/some home/", 1);
    EXPECT_EQ(PosixFileSystem().homeDirectory(), "/tmp/some home");
    ::unsetenv("HOME");
    EXPECT_FALSE(PosixFileSystem().homeDirectory().empty()); // from the user database
    // When HOME was not set at the start it stays unset, as the test found it.
    if (saved) ::setenv("HOME", original.c_str(), 1);
}

} // namespace
} // namespace ovramac
