/*
 * Saves a list of folders in a temporary home and loads it back, then shows which files load as an
 * empty list: a missing one, one with mode 0666, and one that is not a JSON array of strings. The
 * last test checks the encoded text alone, without a disk.
 */
#include "ovramac/ShellPathFile.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using Folders = std::vector<std::string>;

class ShellPathFileOnDisk : public ::testing::Test {
protected:
    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
};

TEST_F(ShellPathFileOnDisk, WhatTheAppWritesTheCommandLineReadsBack) {
    EXPECT_EQ(ShellPathFile::load(fileSystem), Folders{});
    const Folders folders{"/home/me/.nvm/versions/node/v22/bin", "/usr/local/bin", "relative",
                          "/with \"quotes\""};
    ASSERT_TRUE(ShellPathFile::save(fileSystem, folders));
    EXPECT_EQ(ShellPathFile::load(fileSystem), folders);
}

// It decides where tools are looked for: only a private, well-formed file counts.
TEST_F(ShellPathFileOnDisk, AFileOthersCouldWriteOrThatIsNotAListGivesNothing) {
    ASSERT_TRUE(ShellPathFile::save(fileSystem, {"/opt/tools/bin"}));
    const auto path = ShellPathFile::defaultPath(fileSystem);
    ::chmod(path.c_str(), 0666);
    EXPECT_EQ(ShellPathFile::load(fileSystem), Folders{});
    ::chmod(path.c_str(), 0600);
    // The mode is 0600 again, so each empty result comes from the bytes alone. In the second text
    // the number voids the whole list: "/bin" is not kept.
    for (const auto* bytes : {"{\"path\":\"/bin\"}", "[\"/bin\", 3]", "not json", ""}) {
        std::ofstream(path) << bytes;
        EXPECT_EQ(ShellPathFile::load(fileSystem), Folders{}) << bytes;
    }
}

TEST(ShellPathFileFormat, IsAJsonArrayAndKeepsAFolderThatIsNotText) {
    EXPECT_EQ(ShellPathFile::encode({"/a", "/b c"}), R"(["/a","/b c"])");
    // A lone 0xE9 is not valid UTF-8, so it comes back as U+FFFD (EF BF BD).
    EXPECT_EQ(ShellPathFile::decode(ShellPathFile::encode({"/caf\xe9"})), Folders{"/caf\xef\xbf\xbd"});
}

} // namespace
} // namespace ovramac
