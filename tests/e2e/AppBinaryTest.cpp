#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/AppUnderTest.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/TimeFactor.h"
#include "fixtures/TrayOnDisplay.h"
#include "fixtures/XvfbDisplay.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TrayOnDisplay;
using testing::words;

// The real binary on a display without a tray: it stays up, opens its panel as a window after
// waiting for a tray, keeps a second start out, and ends from the panel's quit button.
TEST(AppBinary, RunsOnceAndQuitsFromThePanel) {
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready());
    testing::AppUnderTest app;
    app.enter();
    PosixProcessRunner processes;

    auto first = processes.startOwned({testing::AppUnderTest::binary(), {}}, StandardInput::inherited);
    ASSERT_NE(first, nullptr);
    // Up once it listens on its instance socket, in the runtime folder.
    ASSERT_TRUE(eventually([&] { return !app.instanceSocket().empty() || !first->isRunning(); }, 20s));
    ASSERT_TRUE(first->isRunning());

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(processes.readOutput({testing::AppUnderTest::binary(), {}}).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "a second instance must leave at once";
    EXPECT_TRUE(first->isRunning());

    // No tray here: after its wait the panel shows as a window of its own.
    std::vector<std::string> windows;
    ASSERT_TRUE(eventually(
        [&] {
            windows = words(
                processes.readOutput({"/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^OvraMac$"}})
                    .value_or(""));
            return !windows.empty();
        },
        15s));
    const auto geometry =
        processes.readOutput({"/usr/bin/xdotool", {"getwindowgeometry", "--shell", windows.front()}})
            .value_or("");
    int x = 0, y = 0, width = 0, height = 0;
    for (const auto& line : words(geometry)) {
        if (line.starts_with("X=")) x = std::stoi(line.substr(2));
        if (line.starts_with("Y=")) y = std::stoi(line.substr(2));
        if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    ASSERT_EQ(width, 300);
    ASSERT_GT(height, 100);

    // "Quit OvraMac" is the last row, just above the bottom margin.
    const auto clickX = std::to_string(x + 40);
    const auto clickY = std::to_string(y + height - 22);
    processes.readOutput({"/usr/bin/xdotool", {"mousemove", "--sync", clickX, clickY, "click", "1"}});
    EXPECT_TRUE(eventually([&] { return !first->isRunning(); }, 10s))
        << "the quit button did not end the app";
}

// With a tray and a server set, the panel stays closed until asked for: a second start asks the
// running instance, which opens it, and leaves with status 0.
TEST(AppBinary, ASecondStartOpensThePanelOfTheFirst) {
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready());
    testing::AppUnderTest app;
    app.enter();
    // Nothing listens there; configured, there is no first-run panel.
    app.writeConfig("http://127.0.0.1:9/mcp");
    PosixProcessRunner processes;
    TrayOnDisplay tray(processes);
    ASSERT_TRUE(tray.isUp());
    const auto found = [&](const std::vector<std::string>& search) { return tray.found(search); };

    auto first = processes.startOwned({testing::AppUnderTest::binary(), {}}, StandardInput::inherited);
    ASSERT_NE(first, nullptr);
    const auto running =
        "'" + testing::AppUnderTest::binary() + "' status 2>/dev/null | grep -q '^OvraMac: running'";
    ASSERT_TRUE(eventually([&] { return std::system(running.c_str()) == 0; }, 20s));
    const std::vector<std::string> panel{"--onlyvisible", "--name", "^OvraMac$"};
    ASSERT_FALSE(found(panel)) << "the panel opened on its own although a tray is there";

    const auto secondErrors = app.home / "second.err";
    const int second = std::system(
        ("'" + testing::AppUnderTest::binary() + "' > /dev/null 2> '" + secondErrors + "'").c_str());
    const auto said = PosixFileSystem().readFile(secondErrors).value_or("");
    ASSERT_TRUE(WIFEXITED(second)) << said;
    EXPECT_EQ(WEXITSTATUS(second), 0) << said;
    EXPECT_TRUE(eventually([&] { return found(panel); }, 15s)) << "the second start did not open the panel";
    EXPECT_TRUE(first->isRunning());

    // quit ends the tray instance, its panel open, and returns once it has gone.
    const int quit = std::system(("'" + testing::AppUnderTest::binary() + "' quit > /dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(quit));
    EXPECT_EQ(WEXITSTATUS(quit), 0);
    EXPECT_FALSE(std::filesystem::exists(app.home / ".ovra/ovramac.lock"));
    EXPECT_TRUE(eventually([&] { return !first->isRunning(); }, 10s)) << "quit did not end the tray app";
    if (first->isRunning()) first->terminate();
}

// With a tray and no server set, the first start opens the panel by itself, at its Connect
// button; the next start does not.
TEST(AppBinary, WithoutAServerTheFirstStartOpensThePanelOnce) {
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready());
    testing::AppUnderTest app;
    app.enter();
    PosixProcessRunner processes;
    TrayOnDisplay tray(processes);
    ASSERT_TRUE(tray.isUp());
    const auto found = [&](const std::vector<std::string>& search) { return tray.found(search); };
    const std::vector<std::string> panel{"--onlyvisible", "--name", "^OvraMac$"};
    const auto running =
        "'" + testing::AppUnderTest::binary() + "' status 2>/dev/null | grep -q '^OvraMac: running'";
    const auto quit = "'" + testing::AppUnderTest::binary() + "' quit > /dev/null 2>&1";

    for (const bool firstStart : {true, false}) {
        auto instance = processes.startOwned({testing::AppUnderTest::binary(), {}}, StandardInput::inherited);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(eventually([&] { return std::system(running.c_str()) == 0; }, 40s));
        if (firstStart) {
            EXPECT_TRUE(eventually([&] { return found(panel); }, 30s)) << "no panel at the first start";
        } else {
            EXPECT_FALSE(found(panel)) << "the panel opened by itself again";
        }
        EXPECT_EQ(std::system(quit.c_str()), 0);
        EXPECT_TRUE(eventually([&] { return !instance->isRunning(); }, 20s));
        if (instance->isRunning()) instance->terminate();
    }
    const auto stored = PosixFileSystem().readFile(app.home / ".config/Ovra/OvraMac.conf").value_or("");
    EXPECT_NE(stored.find("firstRunHintShown=true"), std::string::npos) << stored;
}

} // namespace
} // namespace ovramac
