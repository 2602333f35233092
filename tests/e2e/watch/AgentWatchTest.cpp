#include "fakes/FakeOvraServer.h"
#include "fakes/dbus/FakeScreenSaver.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/PrivateBus.h"
#include "fixtures/TimeFactor.h"
#include "fixtures/TrayOnDisplay.h"
#include "fixtures/XvfbDisplay.h"

#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// A headless instance whose session bus is a private one with a stand-in screen saver, and an
// approved project in its home. No config file unless a test writes one.
class AgentWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        ASSERT_TRUE(saver.registered());
        std::filesystem::create_directories(project);
        ASSERT_EQ(instance.run({"projects", "add", project, "--tool", "antigravity"}).status, 0);
    }
    void TearDown() override { instance.run({"quit"}); }

    // An agent command that goes on running, named as the agent is, where the app looks.
    void installRunningAgent(const std::string& name) {
        const auto bin = instance.app.home / ".local/bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/" + name) << "#!/bin/sh\nsleep 600\n";
        std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    }
    std::string busAddress() const {
        return "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString() +
               " DBUS_SYSTEM_BUS_ADDRESS=" + bus.address().toStdString();
    }
    // Waits on this process's loop, where the screen saver answers.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
        return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
    }
    testing::Ran status() const { return instance.run({"status"}); }

    testing::PrivateBus bus;
    testing::FakeScreenSaver saver{bus.connect()};
    testing::HeadlessInstance instance;
    const std::string project = instance.app.home / "web";
};

// Where a launch comes from: the command line, or the project's button in the tray app's panel.
enum class LaunchEntry { commandLine, panel };

class AgentWatchedLaunch : public AgentWatch, public ::testing::WithParamInterface<LaunchEntry> {
protected:
    // The tray app on a private display with trayer as its tray; its first start, with no server
    // set, opens the panel by itself. The agent runs in tmux, so no terminal window is needed.
    void launchFromThePanel() {
        ASSERT_EQ(instance.run({"set", "terminal", "tmux"}).status, 0);
        display.emplace();
        ASSERT_TRUE(display->ready());
        tray.emplace(processes);
        ASSERT_TRUE(tray->isUp());
        ASSERT_TRUE(instance.start({}, busAddress(), display->name()));
        std::vector<std::string> panel;
        ASSERT_TRUE(testing::eventually(
            [&] {
                return !(panel = tray->windows({"--onlyvisible", "--name", "^OvraMac$"})).empty();
            },
            testing::slowed(30s)))
            << "no panel at the first start";
        // The panel opens with nothing focused: the first Tab reaches Connect, the next seven the
        // switches and the terminal choice (following is there, with tmux), the ninth the project's
        // name, which launches it.
        std::vector<std::string> keys(9, "Tab");
        keys.push_back("space");
        ASSERT_TRUE(tray->type(panel.front(), keys));
        // A launch that started closes the panel.
        EXPECT_TRUE(testing::eventually(
            [&] {
                return !tray->found({"--onlyvisible", "--name", "^OvraMac$"});
            },
            testing::slowed(30s)))
            << "the panel stayed open: the keys did not reach the project's launch button";
    }

    PosixProcessRunner processes;
    std::optional<testing::XvfbDisplay> display;
    std::optional<testing::TrayOnDisplay> tray;
};

// Launched with the voice launcher off and no config file: the agent shows as active and the
// computer is kept awake while it runs.
TEST_P(AgentWatchedLaunch, IsSeenAndHeldForWithoutAServer) {
    // No other test runs an agent of this name, which the listing of this user's processes would see.
    installRunningAgent("agy");
    ASSERT_EQ(instance.run({"set", "voice-launcher", "off"}).status, 0);
    if (GetParam() == LaunchEntry::panel) {
        ASSERT_NO_FATAL_FAILURE(launchFromThePanel());
    } else {
        ASSERT_TRUE(instance.start({}, busAddress()));
        const auto launched = instance.run({"launch", "web"});
        ASSERT_EQ(launched.status, 0) << launched.err;
    }
    // Other agents of this user may be running too, and be held for already.
    const auto activeLine = [](const std::string& shown) {
        const auto line = shown.substr(std::min(shown.find("Active tools: "), shown.size()));
        return line.substr(0, line.find('\n'));
    };
    EXPECT_TRUE(
        testing::eventually([&] { return activeLine(status().out).find("Antigravity") != std::string::npos; },
                            testing::slowed(30s)))
        << status().out;
    EXPECT_TRUE(waitFor([&] { return !saver.inhibited().empty(); }, testing::slowed(30s))) << status().out;
    EXPECT_NE(status().out.find(", holding\n"), std::string::npos) << status().out;
}

INSTANTIATE_TEST_SUITE_P(Entries, AgentWatchedLaunch,
                         ::testing::Values(LaunchEntry::commandLine, LaunchEntry::panel),
                         [](const auto& info) {
                             return info.param == LaunchEntry::panel ? "FromThePanel" : "FromTheCommandLine";
                         });

// A launch whose login shell has yet to say where the tool is holds up neither the command line
// nor the server loop: both go on answering while it is under way. The shell's start-up files
// wait at a gate the test opens, once the app has read the shell's PATH at its start.
TEST_F(AgentWatch, ASlowLaunchHoldsUpNeitherTheStatusNorTheLoop) {
    const auto home = instance.app.home.path();
    std::ofstream(home + "/.profile")
        << "if [ -p \"$HOME/gate\" ]; then touch \"$HOME/shell-waits\"; read go < \"$HOME/gate\"; fi\n"
           "agy() { sleep 600; }\n";
    testing::FakeOvraServer server;
    instance.app.writeConfig(server.url());
    ASSERT_TRUE(instance.start({}, busAddress()));
    ASSERT_TRUE(
        testing::eventually([&] { return std::filesystem::exists(home + "/.ovra/shell-path.json"); }, 30s));
    ASSERT_EQ(::mkfifo((home + "/gate").c_str(), 0600), 0);

    auto launch = std::async(std::launch::async, [&] { return instance.run({"launch", "web"}); });
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(home + "/shell-waits"); }, 30s));
    const auto before = server.count("presence") + server.count("listen");
    const auto during = status();
    EXPECT_EQ(during.status, 0) << during.err;
    EXPECT_NE(during.out.find("OvraMac: running"), std::string::npos) << during.out;
    EXPECT_TRUE(waitFor([&] { return server.count("presence") + server.count("listen") > before; }, 20s));
    EXPECT_EQ(launch.wait_for(0s), std::future_status::timeout);

    // Opened: the waiting shell goes on, and with the gate gone every later one goes through.
    const int gate = ::open((home + "/gate").c_str(), O_WRONLY);
    ASSERT_GE(gate, 0);
    ::unlink((home + "/gate").c_str());
    ASSERT_EQ(::write(gate, "go\n", 3), 3);
    ::close(gate);
    const auto ran = launch.get();
    EXPECT_EQ(ran.status, 0) << ran.err;
}

} // namespace
} // namespace ovramac
