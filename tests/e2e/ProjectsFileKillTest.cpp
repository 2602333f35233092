#include "ovramac/ProjectsFile.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/AppUnderTest.h"
#include "fixtures/ProcessTable.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// The app's project edits, killed at random moments, never leave a torn or empty file behind.
TEST(ProjectsFileUnderSigkill, SurvivesTheAppBeingKilledMidEdit) {
    testing::AppUnderTest app;
    app.enter();
    PosixFileSystem fileSystem;
    const auto path = app.home / ".ovra/mac-projects.json";
    std::vector<ApprovedProject> projects;
    for (int i = 0; i < 40; ++i)
        projects.push_back({std::to_string(i), "project " + std::to_string(i) + " ünïcødé",
                            app.home / ("p" + std::to_string(i)), "claude"});
    ASSERT_TRUE(ProjectsFile::save(path, projects, fileSystem, false));

    PosixProcessRunner processes;
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        auto editor = processes.startOwned({OVRAMAC_PROJECT_EDITOR, {}}, StandardInput::inherited);
        ASSERT_NE(editor, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 200));
        ASSERT_TRUE(editor->isRunning()) << "the editor stopped on its own";
        const auto pids = testing::liveChildrenNamed("project_editor");
        ASSERT_EQ(pids.size(), 1U);
        ::kill(pids.front(), SIGKILL);
        ASSERT_TRUE(testing::eventually([&] { return !editor->isRunning(); }));

        const auto loaded = ProjectsFile::load(path, fileSystem);
        ASSERT_FALSE(loaded.undecodableFileFound) << "round " << round;
        ASSERT_EQ(loaded.projects.size(), projects.size()) << "round " << round;
        for (std::size_t i = 0; i < projects.size(); ++i) {
            EXPECT_EQ(loaded.projects[i].id, projects[i].id);
            EXPECT_TRUE(SupportedAgentTool::fromRawValue(loaded.projects[i].defaultTool).has_value());
        }
    }
    // No temporary file of an interrupted write is left to pile up... except at most the one
    // being written at the moment of a kill.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(app.home / ".ovra"))
        leftovers += entry.path().filename().string().ends_with(".tmp");
    EXPECT_LE(leftovers, 25);
}

} // namespace
} // namespace ovramac
