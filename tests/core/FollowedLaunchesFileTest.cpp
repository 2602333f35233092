#include "ovramac/FollowedLaunchesFile.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace ovramac {
namespace {

FollowedLaunch launch(int n) {
    return {{"web " + std::to_string(n), "/src/w\xc3\xa9" "b", "claude", 1'800'000'000 + n,
             "00ff" + std::to_string(n)},
            "@" + std::to_string(n),
            "%" + std::to_string(n + 10),
            4000 + n,
            n % 2 == 0};
}

class FollowedLaunchesOnDisk : public ::testing::Test {
protected:
    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
};

// What one launch keeps, the next app and the command line read back, newest first and bounded;
// the file is the user's alone.
TEST_F(FollowedLaunchesOnDisk, AreKeptNewestFirstAndPrivate) {
    EXPECT_TRUE(FollowedLaunchesFile::load(fileSystem).empty());
    for (int n = 1; n <= static_cast<int>(FollowedLaunchesFile::kept) + 5; ++n)
        ASSERT_TRUE(FollowedLaunchesFile::add(fileSystem, launch(n)));
    const auto kept = FollowedLaunchesFile::load(fileSystem);
    ASSERT_EQ(kept.size(), FollowedLaunchesFile::kept);
    EXPECT_EQ(kept.front(), launch(static_cast<int>(FollowedLaunchesFile::kept) + 5));
    EXPECT_EQ(kept.back(), launch(6));
    struct stat status {};
    ASSERT_EQ(::stat(FollowedLaunchesFile::defaultPath(fileSystem).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    // Someone else could have written it: it names no pane to type into.
    ::chmod(FollowedLaunchesFile::defaultPath(fileSystem).c_str(), 0622);
    EXPECT_TRUE(FollowedLaunchesFile::load(fileSystem).empty());
}

// Each element must be a launch as written here: a token that is not hex, an id that is not
// tmux's, a missing field; such an element is left out and the rest still count.
TEST(FollowedLaunchesFileFormat, LeavesOutWhatIsNotALaunch) {
    const auto good = nlohmann::json::parse(FollowedLaunchesFile::encode({launch(2)}))[0];
    EXPECT_EQ(FollowedLaunchesFile::decode("[" + good.dump() + "]"), std::vector<FollowedLaunch>{launch(2)});
    const std::vector<std::pair<std::string, nlohmann::json>> broken{
        {"token", "00FF"},   {"token", "00 ff"},    {"token", ""},       {"pane", "@3"},
        {"pane", "%3;x"},    {"window", "%3"},      {"panePid", 1},      {"panePid", -5},
        {"panePid", "4002"}, {"startedAt", "soon"}, {"takesAnswers", 1}, {"project", 3},
    };
    for (const auto& [key, value] : broken) {
        auto element = good;
        element[key] = value;
        const auto decoded = FollowedLaunchesFile::decode("[" + element.dump() + "," + good.dump() + "]");
        ASSERT_TRUE(decoded) << key;
        EXPECT_EQ(*decoded, std::vector<FollowedLaunch>{launch(2)}) << key << " " << value.dump();
    }
    auto missing = good;
    missing.erase("token");
    EXPECT_EQ(FollowedLaunchesFile::decode("[" + missing.dump() + "]"), std::vector<FollowedLaunch>{});
    for (const auto* notAList : {"{}", "not json", ""})
        EXPECT_EQ(FollowedLaunchesFile::decode(notAList), std::nullopt) << notAList;
}

} // namespace
} // namespace ovramac
