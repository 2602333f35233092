// How soon the phone hears what an agent says itself: from a hook's message taken by the app's hub
// to the "tell" arriving at a fake server on loopback, while the loop's listen is held open (so only
// the push can carry it). The hook process and the instance socket before the hub are not in it.
// Run: ./build/bench/AgentSignalPushBench

#include "ovramac/FollowedLaunchesFile.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/app/Companion.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/TestCompanionServices.h"
#include "fixtures/TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using namespace ovramac;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto launch = "0123456789abcdef0123456789abcdef";
constexpr int rounds = 50;

// Runs the event loop as the app does (no sleeps between turns) until `done`, for at most ten seconds.
bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(std::chrono::milliseconds(1));
    QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void print(const char* what, std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    std::printf("%-44s median %7.2f ms   p90 %7.2f ms   max %7.2f ms\n", what, figures[figures.size() / 2],
                figures[figures.size() * 9 / 10], figures.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::TempDir home;
    testing::FakeOvraServer server;
    server.setScript(testing::FakeOvraServer::holding("listen"));
    std::filesystem::create_directories(home / "web");
    std::filesystem::create_directories(home / ".ovra");
    std::ofstream(home / ".ovra/config.json") << nlohmann::json{{"url", server.url()}, {"key", "k"}}.dump();
    std::filesystem::permissions(home / ".ovra/config.json",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        testing::TestCompanionServices services(home.path());
        ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "claude"}},
                           services.fileSystem, false);
        services.settings.setBool("followAgents", true);
        auto agent = testing::FakeAgentWindows::window("@1", "web", home / "web", "claude", 100,
                                                       AgentFollower::secondsSinceEpoch());
        agent.labels.token = launch;
        services.agentWindows.agents = {agent};
        for (const auto& kept : services.agentWindows.launches())
            FollowedLaunchesFile::add(services.fileSystem, kept);
        Companion state(services.services());
        if (!runUntil([&] { return server.count("listen") == 1; })) return 1;
        const auto token = state.agentSignals().issue(launch, home / "web", SupportedAgentTool::claude);

        std::vector<double> pushed;
        for (int round = 0; round < rounds; ++round) {
            const auto before = server.count("tell");
            const auto sent = Clock::now();
            state.agentSignals().takeHook(token, SupportedAgentTool::claude, "Stop",
                                          R"({"session_id":"s1","hook_event_name":"Stop",)"
                                          R"("last_assistant_message":"turn )" +
                                              std::to_string(round) + "\"}",
                                          [](std::string) {});
            if (!runUntil([&] { return server.count("tell") > before; })) return 1;
            const auto requests = server.requests();
            const auto told = std::find_if(requests.rbegin(), requests.rend(),
                                           [](const auto& r) { return r.tool == "tell"; });
            pushed.push_back(milliseconds(told->receivedAt - sent));
            // Past the minute's pushes the rest would wait for the loop: let the minute pass.
            services.clock.pass(std::chrono::minutes(1));
        }
        print("hook taken to tell at the server (push)", pushed);
        state.shutDown();
    }
    server.release();
    server.stop();
    return 0;
}
