// What the server link costs, each figure beside its floor:
// - a spoken launch command answered by "listen" to the terminal's process started, beside a bare
//   posix_spawn of /bin/true;
// - the CPU of one idle pass of the listen loop (presence, an empty listen) with a look at the
//   processes as often (the look runs on its own timer, here at the pass's pace), with the /proc
//   listing and with the ps listing, beside one `/bin/ps -eo comm=` run;
// - one /proc look as the pass makes it (names, and the working directories of agent processes),
//   beside one that reads every process's directory.
// Run: ./build/bench/ServerLinkBench

#include "ovramac/LocalAgentDetector.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/app/Companion.h"
#include "ovramac/platform/linux/ProcProcessListing.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"
#include "ovramac/platform/posix/PsProcessListing.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/TestCompanionServices.h"
#include "fixtures/TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ovramac;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Real process listings; a terminal launch really starts a process (/bin/true, so no window
// opens), noted with the moment its start returned.
class NotingProcessRunner final : public ProcessRunner {
public:
    std::vector<Clock::time_point> launches;
    StartResult startDetached(const ProgramLine&) override {
        auto started = m_real.startDetached({"/bin/true", {}});
        launches.push_back(Clock::now());
        return started;
    }
    StartResult startSettled(const ProgramLine& line, std::chrono::milliseconds) override {
        return startDetached(line);
    }
    std::optional<std::string> readOutput(const ProgramLine& line) override {
        return m_real.readOutput(line);
    }
    std::unique_ptr<ChildProcess> startOwned(const ProgramLine&, StandardInput, StandardError) override {
        return nullptr;
    }

private:
    PosixProcessRunner m_real;
};

// Counts the listings.
class CountingListing final : public ProcessListing {
public:
    explicit CountingListing(std::unique_ptr<ProcessListing> real) : m_real(std::move(real)) {}
    int listings = 0;
    std::optional<std::string> commandNames() override {
        ++listings;
        return m_real->commandNames();
    }
    std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view)>& wantsDirectory) override {
        ++listings;
        return m_real->processes(wantsDirectory);
    }

private:
    std::unique_ptr<ProcessListing> m_real;
};

enum class Listing { proc, ps };

struct App {
    explicit App(const std::string& serverUrl, Listing kind = Listing::proc)
        : listing(kind == Listing::proc
                      ? std::unique_ptr<ProcessListing>(std::make_unique<ProcProcessListing>(processes))
                      : std::make_unique<PsProcessListing>(processes)) {
        std::filesystem::create_directories(home / ".ovra");
        std::filesystem::create_directories(home / "web");
        std::ofstream(home / ".ovra/config.json")
            << nlohmann::json{{"url", serverUrl}, {"key", "bench-key"}}.dump();
        ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "claude"}},
                           wiring.fileSystem, false);
        wiring.listing = &listing;
        wiring.timing = LoopTiming{.afterPoll = 1ms,
                                   .withoutConfig = 1000ms,
                                   .requestTimeout = 25000ms,
                                   .closeLooks = 1ms,
                                   .idleLooks = 1ms};
        state = std::make_unique<Companion>(wiring.services());
        QObject::connect(&state->serverLink(), &ServerLink::passEnded, [this] { ++passes; });
    }
    testing::TempDir home;
    NotingProcessRunner processes;
    CountingListing listing;
    testing::TestCompanionServices wiring{home.path(), &processes};
    std::unique_ptr<Companion> state;
    int passes = 0;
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

// The floor of any launch: posix_spawn of /bin/true until it returns (the wait is not counted).
double bareSpawnMilliseconds() {
    std::vector<double> times;
    char program[] = "/bin/true";
    char* arguments[] = {program, nullptr};
    for (int i = 0; i < 200; ++i) {
        pid_t child = 0;
        const auto started = Clock::now();
        const int failed = ::posix_spawn(&child, program, nullptr, nullptr, arguments, environ);
        times.push_back(milliseconds(Clock::now() - started));
        if (failed == 0) ::waitpid(child, nullptr, 0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measureLaunchLatency() {
    testing::FakeOvraServer server;
    std::vector<double> latencies;
    // The app launches at most ten a minute, so each ten come from a state object of their own.
    constexpr std::size_t batches = 10;
    constexpr std::size_t perBatch = 10;
    std::mutex mutex;
    std::vector<Clock::time_point> answered;
    server.setScript([&](const testing::FakeOvraServer::Request& r) {
        const std::lock_guard lock(mutex);
        if (r.tool != "listen" || answered.size() >= perBatch) return testing::FakeOvraServer::idle(r);
        answered.push_back(Clock::now());
        return testing::FakeOvraServer::said({"start claude in web and ask it to fix the tests"});
    });
    for (std::size_t batch = 0; batch < batches; ++batch) {
        App app(server.url());
        if (!runUntil([&] { return app.processes.launches.size() >= perBatch; }, 60s))
            std::printf("only %zu launches of %zu came in time\n", app.processes.launches.size(), perBatch);
        app.state.reset();
        const std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < perBatch && i < app.processes.launches.size(); ++i)
            latencies.push_back(milliseconds(app.processes.launches[i] - answered[i]));
        answered.clear();
    }
    server.stop();
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    const double floor = bareSpawnMilliseconds();
    const double median = latencies[latencies.size() / 2];
    std::printf(
        "launch: listen answer -> terminal process started: median %.3f ms, p90 %.3f ms (%zu launches)\n",
        median, latencies[latencies.size() * 9 / 10], latencies.size());
    std::printf("launch: bare posix_spawn of /bin/true: median %.3f ms\n", floor);
    std::printf("launch: ratio %.1fx the bare spawn\n", median / floor);
}

struct PassCost {
    double app = 0;      // ms of CPU in the app per pass
    double children = 0; // ms of CPU in its children (ps) per pass
    int passes = 0;
    int looks = 0;
};

PassCost measureIdlePass(const std::string& serverUrl, Listing kind) {
    App app(serverUrl, kind);
    // Let the first passes set up the connection before counting.
    runUntil([] { return false; }, 500ms);
    const int listingsBefore = app.listing.listings;
    const int passesBefore = app.passes;
    const double appBefore = cpuSeconds(RUSAGE_SELF);
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    runUntil([] { return false; }, 5s);
    PassCost cost;
    cost.passes = app.passes - passesBefore;
    cost.looks = app.listing.listings - listingsBefore;
    if (cost.passes <= 0) return cost;
    cost.app = (cpuSeconds(RUSAGE_SELF) - appBefore) * 1000 / cost.passes;
    cost.children = (cpuSeconds(RUSAGE_CHILDREN) - childrenBefore) * 1000 / cost.passes;
    return cost;
}

// One `/bin/ps -eo comm=` run: the ps child's CPU and the reading in this process.
double psRunMilliseconds() {
    PosixProcessRunner processes;
    constexpr int runs = 50;
    const double selfBefore = cpuSeconds(RUSAGE_SELF);
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (int i = 0; i < runs; ++i)
        processes.readOutput({"/bin/ps", {"-eo", "comm="}});
    return (cpuSeconds(RUSAGE_SELF) - selfBefore + cpuSeconds(RUSAGE_CHILDREN) - childrenBefore) * 1000 /
           runs;
}

void measureIdlePasses(const std::string& serverUrl) {
    const auto proc = measureIdlePass(serverUrl, Listing::proc);
    const auto ps = measureIdlePass(serverUrl, Listing::ps);
    const double psRun = psRunMilliseconds();
    PosixProcessRunner runner;
    ProcProcessListing listing(runner);
    std::size_t processes = 0;
    if (const auto names = listing.commandNames())
        processes = static_cast<std::size_t>(std::count(names->begin(), names->end(), '\n'));
    const double listingBefore = cpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < 200; ++i)
        listing.commandNames();
    const double procRun = (cpuSeconds(RUSAGE_SELF) - listingBefore) * 1000 / 200;
    // The pass's own look: names, and the working directories of processes named like an agent.
    const double activityBefore = cpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < 200; ++i)
        LocalAgentDetector::detectActivity(listing);
    const double activityRun = (cpuSeconds(RUSAGE_SELF) - activityBefore) * 1000 / 200;
    // What reading every process's directory would cost instead.
    const double everyBefore = cpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < 200; ++i)
        listing.processes([](std::string_view) { return true; });
    const double everyRun = (cpuSeconds(RUSAGE_SELF) - everyBefore) * 1000 / 200;
    const double procTotal = proc.app + proc.children;
    const double psTotal = ps.app + ps.children;
    std::printf("idle pass, /proc listing: %.3f ms CPU (%.3f app + %.3f children) over %d passes, %d looks\n",
                procTotal, proc.app, proc.children, proc.passes, proc.looks);
    std::printf("idle pass, ps listing:    %.3f ms CPU (%.3f app + %.3f children) over %d passes, %d looks\n",
                psTotal, ps.app, ps.children, ps.passes, ps.looks);
    std::printf("one /bin/ps -eo comm= run: %.3f ms CPU (%zu processes listed)\n", psRun, processes);
    std::printf("one /proc listing: %.3f ms CPU; ps run / /proc listing = %.0fx\n", procRun, psRun / procRun);
    std::printf("one /proc look of the pass (names + agents' directories): %.3f ms CPU\n", activityRun);
    std::printf("one /proc listing with every process's directory: %.3f ms CPU\n", everyRun);
    std::printf("idle pass: ps listing / /proc listing = %.1fx; /proc pass / one ps run = %.2f\n",
                psTotal / procTotal, procTotal / psRun);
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
    measureIdlePasses("http://127.0.0.1:" + std::to_string(port) + "/mcp");

    ::kill(serverProcess, SIGTERM);
    ::waitpid(serverProcess, nullptr, 0);
    return 0;
}
