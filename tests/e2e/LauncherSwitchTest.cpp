#include "fakes/FakeOvraServer.h"
#include "fixtures/HeadlessInstance.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeOvraServer;
using testing::HeadlessInstance;

// The running instance's command socket, spoken to directly: a process per command would make
// the moments of the switch far coarser than the calls it races.
class InstanceSocket {
public:
    explicit InstanceSocket(std::filesystem::path path) : m_path(std::move(path)) {}

    // One command, one line back; nullopt when the instance does not answer.
    std::optional<nlohmann::json> ask(const std::vector<std::string>& arguments) const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::nullopt;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        std::string line;
        const auto request = nlohmann::json(arguments).dump() + "\n";
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            while (line.find('\n') == std::string::npos) {
                const auto got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0) break;
                line.append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::close(fd);
        auto reply = nlohmann::json::parse(line, nullptr, false);
        if (!reply.is_object()) return std::nullopt;
        return reply;
    }

    bool found() const { return !m_path.empty(); }

private:
    std::filesystem::path m_path;
};

// The user's "Voice session launcher" switch flicked 500 times at random moments in the real
// binary, while the server holds each listen and lets the held ones go at random moments too:
// the app stays up, and once the switch is left on it listens again.
TEST(LauncherSwitch, FlickedFiveHundredTimesAgainstAHoldingServerTheAppStaysUp) {
    FakeOvraServer server;
    server.setScript([](const FakeOvraServer::Request& request) {
        if (request.tool == "listen") {
            auto reply = FakeOvraServer::idle(request);
            reply.hold = true;
            return reply;
        }
        return FakeOvraServer::idle(request);
    });
    HeadlessInstance instance;
    const auto config = instance.app.home / ".ovra/config.json";
    std::ofstream(config) << nlohmann::json{{"url", server.url()}, {"key", "k-test-credential"}}.dump();
    ::chmod(config.c_str(), 0600);
    ASSERT_TRUE(instance.start()) << instance.errors();
    ASSERT_TRUE(eventually([&] { return server.count("listen") > 0; }, 20s));
    const InstanceSocket socket(instance.app.instanceSocket());
    ASSERT_TRUE(socket.found());

    const auto seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::atomic<bool> flicking{true};
    std::thread releaser([&, random = std::mt19937(seed + 1)]() mutable {
        while (flicking) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
            server.release();
        }
    });
    std::mt19937 random(seed);
    int answered = 0;
    for (int flick = 0; flick < 500 && !instance.exited(); ++flick) {
        const auto reply = socket.ask({"set", "voice-launcher", flick % 2 == 0 ? "off" : "on"});
        answered += reply && reply->value("exit", -1) == 0;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    }
    flicking = false;
    releaser.join();

    EXPECT_EQ(answered, 500);
    ASSERT_FALSE(instance.exited()) << instance.errors();
    // Left on: the loop listens again, and the instance still answers its command line.
    const auto listened = server.count("listen");
    server.release();
    EXPECT_TRUE(eventually([&] { return server.count("listen") > listened; }, 20s));
    const auto report = socket.ask({"status", "--json"});
    ASSERT_TRUE(report.has_value());
    const auto status = nlohmann::json::parse(report->value("out", ""), nullptr, false);
    EXPECT_EQ(status.value("voiceLauncher", false), true) << report->dump();
    EXPECT_FALSE(instance.exited()) << instance.errors();
    server.stop();
}

} // namespace
} // namespace ovramac
