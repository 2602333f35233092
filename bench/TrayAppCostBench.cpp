// What the real app costs next to a bare Qt tray app (bench/BareTrayApp.cpp: an icon and one
// POST), both on one private Xvfb display with a tray, side by side in one run:
// - start to first request: median of alternating rounds against a local server;
// - resident memory with the panel closed, a few seconds after start (median of the rounds);
// - CPU while idle, the server holding each "listen" 15 s, both apps over the same window (the
//   time their threads ran, to the nanosecond);
// - CPU while the server is unreachable (nothing listens on its port), likewise.
// Run: ./build/bench/TrayAppCostBench [rounds=5] [idle seconds=90]

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/FakeOvraServer.h"
#include "fixtures/AppUnderTest.h"
#include "fixtures/ProcessStats.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/XvfbDisplay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

// pidOf() looks children up by these names, so they must match the process names of the two
// programs; they also appear in the failure message.
constexpr const char* bareName = "baretray";
constexpr const char* appName = "ovramac";

// Takes a copy, so the caller's vector keeps its round order for the per-round lines printed at
// the end. An even count gives the upper middle value, not an average: 10, 20, 30, 40 yields 30.
// An empty vector yields zero.
template <class T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? T{} : values[values.size() / 2];
}

// The fake server, holding each "listen" 15 s as the real one does when nobody speaks.
class HoldingServer {
public:
    HoldingServer() {
        server.setScript([this](const testing::FakeOvraServer::Request& request) {
            if (request.tool == "listen") {
                std::unique_lock lock(m_mutex);
                // The predicate ends the wait early once the destructor sets the flag, and keeps a
                // spurious wake-up from answering too soon. Requests for other tools skip the wait
                // and are answered at once.
                m_wake.wait_for(lock, 15s, [&] { return m_stopping; });
            }
            return testing::FakeOvraServer::idle(request);
        });
    }
    ~HoldingServer() {
        {
            // The flag changes under the mutex so that a handler about to wait cannot miss it. The
            // inner scope then frees the lock before the notification, since a woken handler needs
            // it to go on.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // Stopped here by hand, after the wake-up and while the mutex and condition variable still
        // exist: server is declared before them and would otherwise be destroyed after them.
        server.stop();
    }
    testing::FakeOvraServer server;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

// A loopback URL nobody listens on: a port the system just gave out and took back.
std::string unreachableUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays zero, which makes bind() pick a free one; getsockname() then reads it back.
    // Without a listen() call, connections to it are refused.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/mcp";
}

class Bench {
public:
    explicit Bench(testing::AppUnderTest& home) : m_home(home) {}

    // The bare program gets its URL as an argument, whereas the app reads its own from the
    // configuration file.
    std::unique_ptr<ChildProcess> startBare(const std::string& url) {
        return m_processes.startOwned({OVRAMAC_BARE_TRAY, {url}}, StandardInput::inherited);
    }
    std::unique_ptr<ChildProcess> startApp(const std::string& url) {
        // Rewritten before each start because the URL changes from round to round. The temporary
        // stream closes at the end of this statement, so the file is complete before the app is
        // started. The .ovra directory must already exist, as a stream creates none.
        std::ofstream(m_home.home / ".ovra/config.json")
            << nlohmann::json{{"url", url}, {"key", "bench"}}.dump();
        return m_processes.startOwned({testing::AppUnderTest::binary(), {}}, StandardInput::inherited);
    }

    // Milliseconds from start to the first request, and resident KiB 3 s later; false when the
    // program never asked.
    bool round(bool bare, double& startMs, long& residentKb) {
        // A fresh server per round starts with an empty request list, so the first entry below
        // belongs to the program just started.
        HoldingServer holding;
        const auto started = std::chrono::steady_clock::now();
        auto child = bare ? startBare(holding.server.url()) : startApp(holding.server.url());
        if (!child || !testing::eventually([&] { return !holding.server.requests().empty(); }, 20s))
            return false;
        // Uses the moment the server noted for the request, not the moment eventually() saw it, so
        // the polling interval does not inflate the figure.
        startMs =
            std::chrono::duration<double, std::milli>(holding.server.requests().front().receivedAt - started)
                .count();
        std::this_thread::sleep_for(3s);
        residentKb = testing::ProcessStats::residentKilobytes(pidOf(bare ? bareName : appName));
        end(*child);
        return residentKb > 0;
    }

    // CPU seconds of each over the same window against `url`, past start-up; false when one ended.
    bool idle(const std::string& url, int seconds, double& bareCpu, double& appCpu) {
        auto bare = startBare(url);
        auto app = startApp(url);
        if (!bare || !app) return false;
        std::this_thread::sleep_for(8s);
        const pid_t barePid = pidOf(bareName);
        const pid_t appPid = pidOf(appName);
        const double bareBefore = testing::ProcessStats::threadSeconds(barePid);
        const double appBefore = testing::ProcessStats::threadSeconds(appPid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        bareCpu = testing::ProcessStats::threadSeconds(barePid) - bareBefore;
        appCpu = testing::ProcessStats::threadSeconds(appPid) - appBefore;
        const bool ran = barePid != 0 && appPid != 0 && bareBefore >= 0 && appBefore >= 0 &&
                         bare->isRunning() && app->isRunning();
        end(*bare);
        end(*app);
        return ran;
    }

private:
    // Returns 0 when no such child appears in time. It takes the first match, so only one child of
    // a name may be alive; end() waits for that between rounds.
    static pid_t pidOf(const char* name) {
        pid_t pid = 0;
        testing::eventually([&] {
            const auto pids = testing::liveChildrenNamed(name);
            if (!pids.empty()) pid = pids.front();
            return pid != 0;
        });
        return pid;
    }
    // Waits up to 10 s for the exit, so that the next start does not overlap with this process.
    static void end(ChildProcess& child) {
        child.terminate();
        testing::eventually([&] { return !child.isRunning(); }, 10s);
    }

    testing::AppUnderTest& m_home;
    PosixProcessRunner m_processes;
};

// A bare figure of zero, possible for very little CPU time, gives a dash instead of a division by
// zero. An app at 300 against 120 gives "2.50x".
std::string ratio(double app, double bare) {
    if (bare <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", app / bare);
    return text;
}

// A bare app that hardly runs at all (well under a millisecond) gives no ratio worth printing.
std::string cpuRatio(double app, double bare) {
    return bare < 0.001 ? "-" : ratio(app, bare);
}

std::string share(double cpu, int seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (%.4f %%)", cpu * 1000, cpu / seconds * 100);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 90;

    testing::XvfbDisplay display;
    if (!display.ready()) {
        std::puts("Xvfb did not start");
        return 1;
    }
    PosixProcessRunner processes;
    auto tray = processes.startOwned(testing::XvfbDisplay::tray(), StandardInput::inherited);
    std::this_thread::sleep_for(1s);
    testing::AppUnderTest home;
    home.enter();
    Bench bench(home);

    std::vector<double> bareMs, appMs;
    std::vector<long> bareKb, appKb;
    for (int run = 0; run < rounds; ++run) {
        // Alternating which goes first, so neither always finds the caches warm.
        for (const bool bare : {run % 2 == 0, run % 2 != 0}) {
            double ms = 0;
            long kb = 0;
            if (!bench.round(bare, ms, kb)) {
                std::printf("%s never sent its first request\n", bare ? bareName : appName);
                return 1;
            }
            (bare ? bareMs : appMs).push_back(ms);
            (bare ? bareKb : appKb).push_back(kb);
        }
    }
    double bareIdle = 0, appIdle = 0, bareOffline = 0, appOffline = 0;
    {
        HoldingServer holding;
        if (!bench.idle(holding.server.url(), seconds, bareIdle, appIdle)) {
            std::puts("an app ended while idle");
            return 1;
        }
    }
    if (!bench.idle(unreachableUrl(), seconds, bareOffline, appOffline)) {
        std::puts("an app ended while the server was unreachable");
        return 1;
    }
    if (tray) tray->terminate();

    const double bareStart = median(bareMs), appStart = median(appMs);
    const double bareMiB = static_cast<double>(median(bareKb)) / 1024;
    const double appMiB = static_cast<double>(median(appKb)) / 1024;
    std::printf("%-46s | %-20s | %-20s | %s\n", "figure", "bare tray app", "OvraMac", "ratio");
    std::printf("%-46s | %-20s | %-20s | %s\n",
                ("start to first request, median of " + std::to_string(rounds)).c_str(),
                (std::to_string(static_cast<int>(bareStart)) + " ms").c_str(),
                (std::to_string(static_cast<int>(appStart)) + " ms").c_str(),
                ratio(appStart, bareStart).c_str());
    char bareMem[32], appMem[32];
    std::snprintf(bareMem, sizeof bareMem, "%.1f MiB", bareMiB);
    std::snprintf(appMem, sizeof appMem, "%.1f MiB", appMiB);
    std::printf("%-46s | %-20s | %-20s | %s\n", "resident memory, panel closed", bareMem, appMem,
                ratio(appMiB, bareMiB).c_str());
    std::printf("%-46s | %-20s | %-20s | %s\n",
                ("CPU idle, listen held 15 s, in " + std::to_string(seconds) + " s").c_str(),
                share(bareIdle, seconds).c_str(), share(appIdle, seconds).c_str(),
                cpuRatio(appIdle, bareIdle).c_str());
    std::printf("%-46s | %-20s | %-20s | %s\n",
                ("CPU, server unreachable, in " + std::to_string(seconds) + " s").c_str(),
                share(bareOffline, seconds).c_str(), share(appOffline, seconds).c_str(),
                cpuRatio(appOffline, bareOffline).c_str());
    std::printf("rounds, start ms: bare");
    for (const auto ms : bareMs)
        std::printf(" %.0f", ms);
    std::printf("; OvraMac");
    for (const auto ms : appMs)
        std::printf(" %.0f", ms);
    std::printf("\nrounds, resident MiB: bare");
    for (const auto kb : bareKb)
        std::printf(" %.1f", static_cast<double>(kb) / 1024);
    std::printf("; OvraMac");
    for (const auto kb : appKb)
        std::printf(" %.1f", static_cast<double>(kb) / 1024);
    std::puts("");
    return 0;
}
