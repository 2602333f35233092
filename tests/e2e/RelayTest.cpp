#include "fixtures/HeadlessInstance.h"
#include "fixtures/RelayHarness.h"
#include "fixtures/TimeFactor.h"
#include "fixtures/XvfbDisplay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// Asked for help the relay lists its options and ends with 0; a wrong option is a usage error.
TEST(Relay, HelpListsTheOptionsAndEndsWithZero) {
    testing::HeadlessInstance shell;
    const auto help = shell.run({"--help"}, "", OVRAMAC_RELAY);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: ovra-relay")) << help.out;
    for (const auto* option : {"--port", "--config", "--input", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    const auto wrong = shell.run({"--verbose"}, "", OVRAMAC_RELAY);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.starts_with("usage: ovra-relay")) << wrong.err;
    EXPECT_EQ(shell.run({"--help", "--port", "1"}, "", OVRAMAC_RELAY).status, 2);
}

// The real app and the real relay: what is typed into the relay opens terminals running stub
// agents, and the relay hears the replies.
class RelayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready());
        ASSERT_TRUE(harness.startRelay());
        ASSERT_TRUE(harness.startApp());
    }

    // The colours around the status dot of the panel, as the screen shows them. Without a tray
    // the panel is a window of its own, opened a few seconds after the start.
    std::string statusDotPixels() {
        const auto window = harness.processes.readOutput(
            {"/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^OvraMac$"}});
        if (!window || window->empty()) return {};
        const auto id = window->substr(0, window->find('\n'));
        // Terminal windows of earlier launches may cover it.
        harness.processes.readOutput({"/usr/bin/xdotool", {"windowraise", id}});
        const auto shot = harness.app.home / "panel.png";
        harness.processes.readOutput({"/usr/bin/import", {"-window", id, shot}});
        return harness.processes.readOutput({"/usr/bin/convert", {shot, "-crop", "12x48+10+0", "txt:-"}})
            .value_or("");
    }
    bool dotShows(const std::string& colour) {
        return testing::eventually([&] { return statusDotPixels().find(colour) != std::string::npos; }, 20s);
    }

    testing::XvfbDisplay display;
    testing::RelayHarness harness;
};

// The shades the panel uses on a light window, as Xvfb without a desktop theme gives.
const std::string green = "#248A3D";
const std::string red = "#D70015";

TEST_F(RelayEndToEnd, ASpokenCommandOpensATerminalAndIsAnswered) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("start claude in web and ask it to fix the tests"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "web", "claude", "fix the tests"}));
    const std::string status = "status (web): starting Claude Code";
    const std::string tell = "tell (Mac): Started Claude Code in web on your Mac.";
    ASSERT_TRUE(harness.relayPrinted(tell)) << harness.relayOutput();
    EXPECT_LT(harness.relayOutput().find(status), harness.relayOutput().find(tell));

    ASSERT_TRUE(harness.say("launch codex in the billing repo"));
    EXPECT_TRUE(
        harness.relayPrinted("tell (Mac): That project isn\u2019t in your approved Ovra Mac folders yet. "
                             "Approve it in the menu bar app first."))
        << harness.relayOutput();
}

// A question or a line for a running agent opens nothing: it is answered that following is off,
// and once the command line turns following on, that nothing runs there. A launch still opens.
TEST_F(RelayEndToEnd, FollowPhrasesAreAnsweredAndOpenNothing) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("tell claude in web to start the tests"));
    ASSERT_TRUE(harness.relayPrinted("tell (Mac): Following agents is off on your Mac."))
        << harness.relayOutput();
    const auto set = harness.processes.readOutput({testing::AppUnderTest::binary(), {"set", "follow", "on"}});
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(*set, "follow is on\n");
    ASSERT_TRUE(harness.say("what is claude doing in web"));
    ASSERT_TRUE(harness.relayPrinted("tell (Mac): Nothing is running in web.")) << harness.relayOutput();
    ASSERT_TRUE(harness.say("open web"));
    // Followed, the agent is started with the hooks that tell this program what it does.
    const auto record = harness.awaitRecord();
    ASSERT_EQ(record.size(), 4U) << ::testing::PrintToString(record);
    EXPECT_EQ(std::vector<std::string>(record.begin(), record.begin() + 3),
              (std::vector<std::string>{home / "web", "claude", "--settings"}));
    EXPECT_NE(record[3].find(testing::AppUnderTest::binary() + "' hook claude Stop"), std::string::npos)
        << record[3];
    // Followed now: the agent runs in tmux, and the window that shows it opens after it.
    std::string windows;
    EXPECT_TRUE(testing::eventually(
        [&] {
            windows = harness.processes.readOutput({"/usr/bin/xdotool", {"search", "--class", "xterm"}})
                          .value_or("");
            return std::count(windows.begin(), windows.end(), '\n') == 1;
        },
        std::chrono::seconds(20)))
        << windows;
}

// A tool found neither in the folders nor by the user's shell: the phone hears so, no "status" is
// sent and no window opens. The launch after it opens the only window there is.
TEST_F(RelayEndToEnd, AToolThatIsNotInstalledIsToldAndOpensNoWindow) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("start gemini in web and ask it to fix the tests"));
    ASSERT_TRUE(harness.relayPrinted("tell (Mac): Gemini CLI isn\u2019t installed on your Mac."))
        << harness.relayOutput();
    ASSERT_TRUE(harness.say("open api"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "api", "codex"}));
    EXPECT_EQ(harness.relayOutput().find("starting Gemini CLI"), std::string::npos) << harness.relayOutput();
    const auto windows = harness.processes.readOutput({"/usr/bin/xdotool", {"search", "--class", "xterm"}});
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(std::count(windows->begin(), windows->end(), '\n'), 1) << *windows;
}

TEST_F(RelayEndToEnd, ReconnectsWhenTheRelayComesBack) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("open api"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "api", "codex"}));
    const auto config =
        nlohmann::json::parse(PosixFileSystem().readFile(home / ".ovra/config.json").value_or(""));
    const std::string url = config["url"];
    const int port = std::stoi(url.substr(url.rfind(':') + 1));

    // Connected, and the relay says the phone is live: a green dot.
    EXPECT_TRUE(dotShows(green));

    harness.relay->terminate();
    ASSERT_TRUE(testing::eventually([&] { return !harness.relay->isRunning(); }));
    // Offline: the dot turns red.
    EXPECT_TRUE(dotShows(red));
    ASSERT_TRUE(harness.startRelay(port));
    ASSERT_TRUE(harness.say("open web"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "web", "claude"}));
    EXPECT_TRUE(dotShows(green));
    EXPECT_TRUE(harness.ovramac->isRunning());
}

// A client of the relay on a socket of its own, which it can close while a listen waits.
class RelayClient {
public:
    RelayClient(int port, std::string key) : m_key(std::move(key)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RelayClient() { close(); }
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    bool connected() const { return m_connected; }
    bool listen() { return ask("listen", R"({"wait_seconds":20})"); }
    bool ask(const std::string& tool, const std::string& arguments = "{}") {
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                                 tool + R"(","arguments":)" + arguments + "}}";
        const auto request =
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + m_key +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        return ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(request.size());
    }
    // True once what the relay sent holds `text`.
    bool heard(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_received.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const auto n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_received.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    const std::string& received() const { return m_received; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_key;
    int m_fd = -1;
    bool m_connected = false;
    std::string m_received;
};

// What is said while the app restarts reaches the app that comes back, though the listen of the
// one that went away was still waiting when it was said.
TEST(Relay, ALineSaidWhileTheAppRestartsReachesTheNextListen) {
    testing::RelayHarness harness;
    ASSERT_TRUE(harness.startRelay());
    const auto config = nlohmann::json::parse(
        PosixFileSystem().readFile(harness.app.home / ".ovra/config.json").value_or(""));
    const std::string url = config["url"];
    const int port = std::stoi(url.substr(url.rfind(':') + 1));

    // A listen that waits, as the app's did when it went away. The relay takes up connections in
    // the order they came: once a later one is answered, the listen is waiting.
    RelayClient gone(port, config["key"]);
    ASSERT_TRUE(gone.connected());
    ASSERT_TRUE(gone.listen());
    RelayClient asking(port, config["key"]);
    ASSERT_TRUE(asking.ask("presence") && asking.heard(R"({"phone_live":true})", 10s));
    gone.close();

    ASSERT_TRUE(harness.say("open web"));
    // Read in order: once the phone shows as not live, the line before was said.
    ASSERT_TRUE(harness.say("/live off"));
    ASSERT_TRUE(testing::eventually([&] {
        RelayClient again(port, config["key"]);
        // The whole answer, whichever it is.
        return again.ask("presence") && again.heard("}}}", 10s) &&
               again.received().find(R"({"phone_live":false})") != std::string::npos;
    }));
    RelayClient next(port, config["key"]);
    ASSERT_TRUE(next.connected());
    ASSERT_TRUE(next.listen());
    EXPECT_TRUE(next.heard("open web", 10s));
}

// At the end of its input file the relay ends by itself, once the app has heard every line and
// answered it.
TEST_F(RelayEndToEnd, EndsAtTheEndOfItsInputOnceEveryLineWasHeard) {
    ASSERT_TRUE(harness.say("open api"));
    harness.endInput();
    ASSERT_TRUE(harness.relayPrinted("tell (Mac): Started Codex in api on your Mac."))
        << harness.relayOutput();
    EXPECT_TRUE(testing::eventually([&] { return !harness.relay->isRunning(); }, 30s));
}

TEST(Relay, AnEmptyInputFileEndsItAtOnce) {
    testing::HeadlessInstance shell;
    const auto empty = shell.app.home / "empty";
    std::ofstream(empty) << "";
    // One that kept running would be ended, with another status.
    const auto ended = shell.run({"--input", empty}, "timeout 20", OVRAMAC_RELAY);
    EXPECT_EQ(ended.status, 0) << ended.err;
}

// Stopped and continued (a debugger, a laptop lid on some systems): the app carries on at once.
TEST_F(RelayEndToEnd, CarriesOnAtOnceAfterBeingStoppedAndContinued) {
    const auto& home = harness.app.home;
    ASSERT_TRUE(harness.say("open api"));
    ASSERT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "api", "codex"}));
    // Stopped once the launch is over and answered, not while it still waits on its terminal.
    ASSERT_TRUE(harness.relayPrinted("tell (Mac): Started Codex in api on your Mac."));
    const pid_t pid = harness.appPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Really stopped ("T" in its state) before the phone speaks.
    ASSERT_TRUE(testing::eventually([&] {
        const auto stat = PosixFileSystem().readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
        const auto end = stat.rfind(')');
        return end != std::string::npos && stat.compare(end + 2, 1, "T") == 0;
    }));
    ASSERT_TRUE(harness.say("open web"));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const auto continued = std::chrono::steady_clock::now();
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "web", "claude"}));
    EXPECT_LT(std::chrono::steady_clock::now() - continued, testing::slowed(3s));
}

} // namespace
} // namespace ovramac
