// End to end on this machine: from a line typed into the relay to the stub agent, started in
// a real terminal window by the real app, recording its arguments; and, as the floor, the
// relay alone answering a waiting "listen". Medians of 20. Run: ./build/bench/RelayLatencyBench

#include "fixtures/RelayHarness.h"
#include "fixtures/XvfbDisplay.h"

#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double modifiedMs(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<double>(info.st_mtim.tv_sec) * 1e3 + static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
}

} // namespace

int main() {
    testing::XvfbDisplay display;
    testing::RelayHarness harness;
    if (!display.ready() || !harness.startRelay() || !harness.startApp()) {
        std::puts("could not start the display, the relay or the app");
        return 1;
    }
    // Warm up: the first command also waits for the app's first pass.
    harness.say("open web");
    if (harness.awaitRecord().empty()) {
        std::puts("the app never launched the stub agent");
        return 1;
    }

    constexpr int runs = 20;
    std::vector<double> endToEnd;
    for (int i = 0; i < runs; ++i) {
        // After a pass the app pauses 2 seconds; by then its next listen is waiting again.
        std::this_thread::sleep_for(3s);
        const double typed = nowMs();
        harness.say("start claude in web and ask it to run check " + std::to_string(i));
        if (!testing::eventually([&] { return std::filesystem::exists(harness.record); }, 30s)) break;
        // The record's own time stamp (kept by the rename), not when this loop noticed it.
        endToEnd.push_back(modifiedMs(harness.record) - typed);
        harness.awaitRecord();
    }

    // The floor: the relay alone, with nobody else listening.
    harness.ovramac->terminate();
    testing::eventually([&] { return !harness.ovramac->isRunning(); });
    const auto config = nlohmann::json::parse(
        PosixFileSystem().readFile(harness.app.home / ".ovra/config.json").value_or("{}"));
    const std::string url = config.value("url", "");
    const auto hostEnd = url.find('/', 7);
    httplib::Client client(url.substr(0, hostEnd));
    client.set_tcp_nodelay(true);
    client.set_read_timeout(20, 0);
    const httplib::Headers headers{{"Authorization", "Bearer " + config.value("key", "")}};
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"listen","arguments":{"wait_seconds":15,"session":"Mac"}}})";
    std::vector<double> floor;
    for (int i = 0; i < runs; ++i) {
        double typed = 0;
        std::thread speaker([&] {
            std::this_thread::sleep_for(200ms);
            typed = nowMs();
            harness.say("open web");
        });
        const auto reply = client.Post(url.substr(hostEnd), headers, body, "application/json");
        const double answered = nowMs();
        speaker.join();
        if (!reply || reply->status != 200) break;
        floor.push_back(answered - typed);
    }

    std::printf("typed into the relay -> stub agent recorded its arguments: median %.1f ms over %zu runs\n",
                median(endToEnd), endToEnd.size());
    std::printf(
        "typed into the relay -> the relay answers a waiting listen (floor): median %.2f ms over %zu runs\n",
        median(floor), floor.size());
    return 0;
}
