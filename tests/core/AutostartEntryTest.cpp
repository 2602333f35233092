#include "ovramac/AutostartEntry.h"

#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {
namespace {

using testing::TempDir;
using testing::TestFileSystem;
namespace fs = std::filesystem;

struct PathCase {
    std::string_view name;
    const char* xdgConfigHome;
    std::string expected;
};

class AutostartPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AutostartPath, FollowsXdgConfigHomeOnlyWhereItIsAnAbsolutePath) {
    EXPECT_EQ(AutostartEntry::pathFor("/home/me", GetParam().xdgConfigHome), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, AutostartPath,
    ::testing::Values(PathCase{"Unset", nullptr, "/home/me/.config/autostart/ovramac.desktop"},
                      PathCase{"Empty", "", "/home/me/.config/autostart/ovramac.desktop"},
                      PathCase{"Relative", "conf", "/home/me/.config/autostart/ovramac.desktop"},
                      PathCase{"Absolute", "/srv/conf", "/srv/conf/autostart/ovramac.desktop"},
                      PathCase{"TrailingSlash", "/srv/conf/", "/srv/conf/autostart/ovramac.desktop"}),
    [](const auto& info) { return std::string(info.param.name); });

std::optional<std::string> execLine(std::string_view executable) {
    const auto text = AutostartEntry::contents(executable);
    if (!text) return std::nullopt;
    const auto at = text->find("\nExec=");
    if (at == std::string::npos) return "no Exec line";
    return text->substr(at + 1, text->find('\n', at + 1) - at - 1);
}

struct ExecCase {
    std::string_view name;
    std::string_view executable;
    std::optional<std::string> expected;
};

class AutostartExec : public ::testing::TestWithParam<ExecCase> {};

// The desktop reads the line twice: as a string value (backslashes doubled), then as arguments
// (reserved characters quoted, and \", \`, \$, \\ inside quotes); "%" starts a field code.
TEST_P(AutostartExec, StartsThatVeryProgramAsOneArgument) {
    EXPECT_EQ(execLine(GetParam().executable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AutostartExec,
    ::testing::Values(ExecCase{"Plain", "/usr/bin/ovramac", "Exec=/usr/bin/ovramac"},
                      ExecCase{"Space", "/opt/Ovra Mac/ovramac", "Exec=\"/opt/Ovra Mac/ovramac\""},
                      ExecCase{"Dollar", "/opt/$x/ovramac", "Exec=\"/opt/\\\\$x/ovramac\""},
                      ExecCase{"Quote", "/opt/a\"b/ovramac", "Exec=\"/opt/a\\\\\"b/ovramac\""},
                      ExecCase{"Backslash", "/opt/a\\b/ovramac", "Exec=\"/opt/a\\\\\\\\b/ovramac\""},
                      ExecCase{"Percent", "/opt/100%/ovramac", "Exec=/opt/100%%/ovramac"},
                      ExecCase{"Relative", "bin/ovramac", std::nullopt},
                      ExecCase{"LineBreak", "/opt/a\nType=Link/ovramac", std::nullopt},
                      ExecCase{"NotUtf8", "/opt/\xff/ovramac", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry on real files in a temp config home.
class AutostartEntryFile : public ::testing::Test {
protected:
    std::string path() const { return home / "config/autostart/ovramac.desktop"; }
    fs::perms mode() const { return fs::status(path()).permissions() & fs::perms::mask; }
    std::string contents() const {
        std::ifstream in(path());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir home;
    TestFileSystem fileSystem{home.path()};
    AutostartEntry entry{fileSystem, path(), "/usr/bin/ovramac"};
};

TEST_F(AutostartEntryFile, OnWritesTheEntryReadableByAllAndOffRemovesIt) {
    EXPECT_FALSE(entry.isEnabled());
    // The umask takes nothing from the entry's mode: the desktop reads it as the user anyway.
    const auto oldMask = ::umask(077);
    const auto on = entry.setEnabled(true);
    ::umask(oldMask);
    ASSERT_TRUE(on) << on.error;
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
    EXPECT_EQ(contents(), *AutostartEntry::contents("/usr/bin/ovramac"));
    EXPECT_NE(contents().find("\nExec=/usr/bin/ovramac\n"), std::string::npos) << contents();
    EXPECT_TRUE(contents().starts_with("[Desktop Entry]\nType=Application\n")) << contents();

    const auto off = entry.setEnabled(false);
    ASSERT_TRUE(off) << off.error;
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_FALSE(entry.isEnabled());
    // Off when it is off already is no failure.
    EXPECT_TRUE(entry.setEnabled(false));
}

TEST_F(AutostartEntryFile, AnEntryOfTheUsersOwnIsReplacedWithTheRightModeAndProgram) {
    fs::create_directories(home / "config/autostart");
    std::ofstream(path()) << "[Desktop Entry]\nExec=/old/ovramac\n";
    fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_NE(contents().find("\nExec=/usr/bin/ovramac\n"), std::string::npos) << contents();
    EXPECT_EQ(mode() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(AutostartEntryFile, AFifoInItsPlaceIsNeitherOnNorWrittenThrough) {
    fs::create_directories(home / "config/autostart");
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    EXPECT_FALSE(entry.isEnabled());
    const auto on = entry.setEnabled(true);
    EXPECT_FALSE(on);
    EXPECT_EQ(on.error, path() + " is not a regular file");
    EXPECT_TRUE(fs::is_fifo(path()));
}

TEST_F(AutostartEntryFile, AnotherUsersFileInItsPlaceIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    fs::create_directories(home / "config/autostart");
    std::ofstream(path()) << "[Desktop Entry]\nExec=/someone/else\n";
    ASSERT_EQ(::chown(path().c_str(), 65534, 65534), 0);
    const auto on = entry.setEnabled(true);
    EXPECT_FALSE(on);
    EXPECT_EQ(on.error, path() + " belongs to another user");
    EXPECT_NE(contents().find("/someone/else"), std::string::npos);
}

TEST_F(AutostartEntryFile, AFailedWriteSaysWhyAndLeavesItOff) {
    fileSystem.failWrite = [](const std::string&) { return true; };
    const auto on = entry.setEnabled(true);
    EXPECT_FALSE(on);
    EXPECT_EQ(on.error, "refused by the test");
    EXPECT_FALSE(entry.isEnabled());
}

TEST_F(AutostartEntryFile, AProgramPathNoEntryCanHoldIsSaidAndNothingWritten) {
    AutostartEntry relative{fileSystem, path(), "ovramac"};
    const auto on = relative.setEnabled(true);
    EXPECT_FALSE(on);
    EXPECT_NE(on.error.find("ovramac"), std::string::npos) << on.error;
    EXPECT_FALSE(fs::exists(path()));
}

// What starts at every login must be a program only the user (or root) can change: none in a
// folder others can write, another user's, or one for temporary files, also through a link.
TEST_F(AutostartEntryFile, AProgramOthersCouldChangeIsRefused) {
    const auto refusal = [](const std::string& program) {
        return program +
               " can be changed by other users; start at login needs OvraMac installed (the package "
               "or cmake --install).";
    };
    fs::create_directories(home / "bin");
    std::ofstream(home / "bin/ovramac") << "#!/bin/sh\n";
    fs::create_directories(home / "safe");
    fs::create_symlink(home / "bin/ovramac", home / "safe/ovramac");
    std::vector<std::string> refused{home / "bin/ovramac", home / "safe/ovramac"};
    // Outside the folders for temporary files, a folder anyone can write into is refused too.
    const auto outside = fs::current_path() / ("autostart-check-" + std::to_string(::getpid()));
    if (!PosixFileSystem().changeableByOthers(fs::current_path()).value_or(true)) {
        fs::create_directories(outside / "open");
        fs::permissions(outside / "open", fs::perms::all);
        std::ofstream(outside / "open/ovramac") << "#!/bin/sh\n";
        refused.push_back(outside / "open/ovramac");
        // Another user's folder, made by nobody.
        if (::geteuid() == 0) {
            fs::create_directories(outside / "theirs");
            std::ofstream(outside / "theirs/ovramac") << "#!/bin/sh\n";
            if (::chown((outside / "theirs").c_str(), 65534, 65534) == 0)
                refused.push_back(outside / "theirs/ovramac");
        }
    }
    for (const auto& program : refused) {
        AutostartEntry entry{fileSystem, path(), program};
        const auto on = entry.setEnabled(true);
        EXPECT_FALSE(on) << program;
        EXPECT_EQ(on.error, refusal(program));
        EXPECT_FALSE(fs::exists(path()));
    }
    std::error_code ignored;
    fs::remove_all(outside, ignored);
    // Installed by root, in root's folders.
    AutostartEntry installed{fileSystem, path(), "/bin/sh"};
    EXPECT_TRUE(installed.setEnabled(true));
}

} // namespace
} // namespace ovramac
