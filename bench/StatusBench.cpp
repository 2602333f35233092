// How long `ovramac status` takes, with no instance running and with one, in a home whose
// ~/.bashrc takes half a second (as version managers often make it): the command line must not
// pay for the user's start-up files. Median of twenty runs each. Run: ./build/bench/StatusBench

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/HeadlessInstance.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

constexpr int runs = 20;

struct Figures {
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

// The status asked for `runs` times, timed from the start of the program to its end.
std::optional<Figures> timeStatus() {
    PosixProcessRunner processes;
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto started = std::chrono::steady_clock::now();
        const auto out = processes.readOutput({testing::AppUnderTest::binary(), {"status"}});
        if (!out || !out->starts_with("OvraMac: ")) return std::nullopt;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(ms.begin(), ms.end());
    return Figures{ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char* what, const Figures& figures) {
    std::printf("ovramac status, %s: median %.1f ms (fastest %.1f, slowest %.1f, %d runs)\n", what,
                figures.median, figures.fastest, figures.slowest, runs);
}

} // namespace

int main() {
    testing::HeadlessInstance instance;
    const auto& home = instance.app.home;
    // A login bash reads ~/.profile, which reads ~/.bashrc, as Debian's do.
    std::ofstream(home / ".profile") << "if [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n";
    std::ofstream(home / ".bashrc") << "sleep 0.5\n";
    // Only the binary: the environment the instance's helper gives is already in this process.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    const auto alone = timeStatus();
    if (!alone) {
        std::puts("ovramac status failed without an instance");
        return 1;
    }
    print("no instance", *alone);

    if (!instance.start()) {
        std::puts("the headless instance did not start");
        return 1;
    }
    const auto answered = timeStatus();
    if (!answered) {
        std::puts("ovramac status failed with an instance");
        return 1;
    }
    print("instance running", *answered);
    return 0;
}
