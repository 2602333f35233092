// What the server link costs: how soon a spoken launch command becomes a terminal launch, and
// how much CPU one idle pass of the listen loop takes (presence, an empty listen, the process
// listing). Run: ./build/bench/ServerLinkBench

#include "ovramac/ProjectsFile.h"
#include "ovramac/app/MacCompanionState.h"
#include "ovramac/platform/MacTerminalProgram.h"
#include "ovramac/platform/PosixProcessRunner.h"
#include "ovramac/platform/PsProcessListing.h"
#include "ovramac/platform/QtSettingsStore.h"

#include "FakeOvraServer.h"
#include "ScriptedFolderPicker.h"
#include "TempDir.h"
#include "TestFileSystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ovramac;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Real process listings; terminal launches only noted, with the moment they were started.
class NotingProcessRunner final : public ProcessRunner {
public:
    std::vector<Clock::time_point> launches;
    bool startDetached(const ProgramLine&) override {
        launches.push_back(Clock::now());
        return true;
    }
    int listings = 0;
    std::optional<std::string> readOutput(const ProgramLine& line) override {
        ++listings;
        return m_real.readOutput(line);
    }
    std::unique_ptr<ChildProcess> startOwned(const ProgramLine&, StandardInput, StandardError) override {
        return nullptr;
    }

private:
    PosixProcessRunner m_real;
};

struct App {
    explicit App(const std::string& serverUrl) {
        std::filesystem::create_directories(home / ".ovra");
        std::filesystem::create_directories(home / "web");
        std::ofstream(home / ".ovra/config.json")
            << nlohmann::json{{"url", serverUrl}, {"key", "bench-key"}}.dump();
        ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "claude"}},
                           fileSystem, false);
        state = std::make_unique<MacCompanionState>(
            CompanionServices{fileSystem,
                              processes,
                              listing,
                              terminal,
                              {{"/bin/true", {}}, StandardInput::inherited},
                              settings,
                              picker,
                              network,
                              LoopTiming{1ms, 1000ms, 25000ms}});
    }
    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    NotingProcessRunner processes;
    PsProcessListing listing{processes};
    MacTerminalProgram terminal;
    QtSettingsStore settings{QString::fromStdString(home / "settings.ini")};
    testing::ScriptedFolderPicker picker;
    QNetworkAccessManager network;
    std::unique_ptr<MacCompanionState> state;
};

// Runs the event loop freely (QTest's waits sleep between rounds, which would add to the figures)
// until `done` holds or `limit` has passed.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(50);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void measureLaunchLatency() {
    testing::FakeOvraServer server;
    std::mutex mutex;
    std::vector<Clock::time_point> answered;
    server.setScript([&](const testing::FakeOvraServer::Request& r) {
        if (r.tool != "listen") return testing::FakeOvraServer::idle(r);
        const std::lock_guard lock(mutex);
        answered.push_back(Clock::now());
        return testing::FakeOvraServer::said({"start claude in web and ask it to fix the tests"});
    });
    App app(server.url());
    constexpr std::size_t trials = 100;
    if (!runUntil([&] { return app.processes.launches.size() >= trials; }, 120s))
        std::printf("only %zu launches came in time\n", app.processes.launches.size());
    app.state.reset();
    std::vector<double> latencies;
    {
        const std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < trials && i < app.processes.launches.size(); ++i)
            latencies.push_back(milliseconds(app.processes.launches[i] - answered[i]));
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    std::printf(
        "listen answer -> terminal launch started: median %.2f ms, p90 %.2f ms, max %.2f ms (%zu launches)\n",
        latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10], latencies.back(),
        latencies.size());
}

void measureIdlePass(const std::string& serverUrl) {
    App app(serverUrl);
    // Let the first passes set up the connection before counting.
    runUntil([] { return false; }, 500ms);
    const int listingsBefore = app.processes.listings;
    const double appBefore = cpuSeconds(RUSAGE_SELF);
    const double psBefore = cpuSeconds(RUSAGE_CHILDREN);
    runUntil([] { return false; }, 5s);
    // Every pass starts with one process listing.
    const int passes = app.processes.listings - listingsBefore;
    const double appCpu = cpuSeconds(RUSAGE_SELF) - appBefore;
    const double psCpu = cpuSeconds(RUSAGE_CHILDREN) - psBefore;
    if (passes <= 0) return;
    std::printf(
        "idle pass (presence, empty listen, process listing): %.3f ms CPU in the app, %.3f ms in ps, over "
        "%d passes\n",
        appCpu * 1000 / passes, psCpu * 1000 / passes, passes);
}

} // namespace

int main(int argc, char** argv) {
    // The server for the CPU figure runs in a process of its own, so its work is not counted.
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    const pid_t serverProcess = ::fork();
    if (serverProcess == 0) {
        ::close(ready[0]);
        testing::FakeOvraServer server;
        const int port = server.port();
        if (::write(ready[1], &port, sizeof port) != sizeof port) return 1;
        ::pause();
        return 0;
    }
    ::close(ready[1]);
    int port = 0;
    if (::read(ready[0], &port, sizeof port) != sizeof port) return 1;

    QCoreApplication application(argc, argv);
    measureLaunchLatency();
    measureIdlePass("http://127.0.0.1:" + std::to_string(port) + "/mcp");

    ::kill(serverProcess, SIGTERM);
    ::waitpid(serverProcess, nullptr, 0);
    return 0;
}
