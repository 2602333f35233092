// What the real app costs while nothing happens: against the local relay, which holds every
// "listen" for 15 seconds when nobody speaks, the app's CPU over 60 seconds (its own and that of
// the children it ran), given per hour and as a share of one core, and its resident memory. The
// tray app on a private Xvfb display without a tray, then the headless app with no display, one
// after the other in the same run. Run: ./build/bench/AppIdleBench [seconds]

#include "fixtures/ProcessStats.h"
#include "fixtures/RelayHarness.h"
#include "fixtures/XvfbDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

bool measure(const char* label, const std::vector<std::string>& arguments, int seconds) {
    testing::RelayHarness harness;
    if (!harness.startRelay() || !harness.startApp(arguments)) {
        std::printf("%s: the relay or the app did not start\n", label);
        return false;
    }
    const pid_t app = harness.appPid();
    if (app == 0) return false;
    // Past start-up and the first passes: the window of the no-tray panel opens after 5 s.
    std::this_thread::sleep_for(10s);

    const double cpuBefore = testing::ProcessStats::cpuSeconds(app);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = testing::ProcessStats::cpuSeconds(app) - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long resident = testing::ProcessStats::residentKilobytes(app);
    if (cpuBefore < 0 || resident < 0) {
        std::printf("%s: the app ended during the measurement\n", label);
        return false;
    }
    std::printf("%s, idle against a 15 s long-poll, over %.0f s: %.3f s CPU\n", label, wall, cpu);
    std::printf("%s, idle CPU per hour: %.1f s; share of one core: %.3f %% (CPU / wall = %.5f)\n", label,
                cpu / wall * 3600, cpu / wall * 100, cpu / wall);
    std::printf("%s, resident memory: %.1f MiB\n", label, static_cast<double>(resident) / 1024);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    bool measured = false;
    {
        testing::XvfbDisplay display;
        if (!display.ready()) {
            std::puts("the display did not start");
            return 1;
        }
        measured = measure("tray", {}, seconds);
    }
    // The display is gone: the headless app runs with no DISPLAY at all.
    return measured && measure("headless", {"--headless"}, seconds) ? 0 : 1;
}
