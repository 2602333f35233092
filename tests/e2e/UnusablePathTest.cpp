#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fixtures/HeadlessInstance.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

const std::string refusal =
    "ovramac: The path of that folder isn\u2019t valid text, so it wasn\u2019t approved: ";

// A folder whose name is not UTF-8 is refused by its bytes, with an instance or without: on its
// way to an instance it would turn into another path. Nothing is approved, the folder named.
class UnusablePath : public ::testing::TestWithParam<bool> {};

TEST_P(UnusablePath, IsRefusedWhereItIsAddedAndWhereItIsLoaded) {
    testing::HeadlessInstance instance;
    const std::string home = instance.app.home.path();
    const auto folder = home + "/caf\xe9";
    std::filesystem::create_directories(folder);
    // A folder that the U+FFFD form of that name would reach, were the bytes repaired on the way.
    std::filesystem::create_directories(home + "/caf\uFFFD");
    // And a project in the file whose path a NUL would cut short at an existing folder.
    std::filesystem::create_directories(home + "/t3");
    PosixFileSystem fileSystem;
    const auto projectsFile = home + "/.ovra/mac-projects.json";
    ASSERT_TRUE(ProjectsFile::save(projectsFile, {{"3", "t3", home + std::string("/t3\0/evil", 9), "claude"}},
                                   fileSystem, false));
    if (GetParam()) {
        ASSERT_TRUE(instance.start()) << instance.errors();
    }

    const auto added = instance.run({"projects", "add", folder});
    EXPECT_EQ(added.status, 1) << added.out;
    EXPECT_EQ(added.err, refusal + home + "/caf\\xE9\n");
    const auto launched = instance.run({"launch", "t3"});
    EXPECT_EQ(launched.status, 1) << launched.out;

    const auto status = nlohmann::json::parse(instance.run({"status", "--json"}).out, nullptr, false);
    EXPECT_EQ(status["projects"], nlohmann::json::array());
    EXPECT_EQ(status["notices"],
              nlohmann::json::array({"Not used: the project at " + home +
                                     "/t3\\x00/evil has a folder or name that isn\u2019t valid text"}));
    // The file still holds what it held.
    const auto loaded = ProjectsFile::load(projectsFile, fileSystem);
    EXPECT_TRUE(loaded.projects.empty());
    EXPECT_EQ(loaded.refused.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnInstance, UnusablePath, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Running" : "NoneRunning");
});

} // namespace
} // namespace ovramac
