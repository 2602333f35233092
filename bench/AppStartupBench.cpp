// How fast the real app comes up and how much memory it keeps: the time from starting ovramac
// to its first "presence" request against a local server, and its resident memory a few
// seconds later with the panel closed. Median of five runs, on a private Xvfb display with a
// tray. Run: ./build/bench/AppStartupBench

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/FakeOvraServer.h"
#include "fixtures/AppUnderTest.h"
#include "fixtures/ProcessStats.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/XvfbDisplay.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

template <class T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    testing::XvfbDisplay display;
    if (!display.ready()) {
        std::puts("Xvfb did not start");
        return 1;
    }
    PosixProcessRunner processes;
    auto tray = processes.startOwned(testing::XvfbDisplay::tray(), StandardInput::inherited);
    std::this_thread::sleep_for(1s);

    std::vector<double> startupMs;
    std::vector<long> residentKb;
    for (int run = 0; run < 5; ++run) {
        testing::FakeOvraServer server;
        testing::AppUnderTest app;
        app.enter();
        std::ofstream(app.home / ".ovra/config.json")
            << nlohmann::json{{"url", server.url()}, {"key", "bench"}}.dump();

        const auto started = std::chrono::steady_clock::now();
        auto child = processes.startOwned({testing::AppUnderTest::binary(), {}}, StandardInput::inherited);
        if (!child || !testing::eventually([&] { return server.count("presence") > 0; }, 20s)) {
            std::puts("the app never reported its presence");
            return 1;
        }
        startupMs.push_back(
            std::chrono::duration<double, std::milli>(server.requests().front().receivedAt - started)
                .count());
        std::this_thread::sleep_for(3s);
        const auto pids = testing::liveChildrenNamed("ovramac");
        residentKb.push_back(pids.empty() ? -1 : testing::ProcessStats::residentKilobytes(pids.front()));
        child->terminate();
        testing::eventually([&] { return !child->isRunning(); }, 10s);
    }
    std::printf("start to first presence: median %.0f ms (runs:", median(startupMs));
    for (const auto ms : startupMs)
        std::printf(" %.0f", ms);
    std::printf(")\nresident memory, panel closed: median %.1f MiB (runs:", median(residentKb) / 1024.0);
    for (const auto kb : residentKb)
        std::printf(" %.1f", kb / 1024.0);
    std::puts(")");
    if (tray) tray->terminate();
    return 0;
}
