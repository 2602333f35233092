// What the largest replies cost the real app: the headless app against a server whose "listen"
// answers, for a few passes, with a million empty items (about 3 MB, inside the size bound) or
// with a body that never ends. For each, the peak resident memory over the idle figure and the
// CPU per reply. Run: ./build/bench/ReplyMemoryBench [replies]

#include "fixtures/FloodedListens.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessStats.h"

#include <cstdio>
#include <cstdlib>

using namespace ovramac;
using namespace ovramac::testing;
using namespace std::chrono_literals;

namespace {

bool listensReach(const FloodedListens& server, std::size_t count) {
    return eventually([&] { return server.listens() >= count; }, 120s);
}

bool measure(FloodedListens& server, pid_t app, FloodedListens::Flood flood, int replies) {
    server.flood = FloodedListens::Flood::none;
    if (!listensReach(server, server.listens() + 2)) return false;
    const long idle = ProcessStats::residentKilobytes(app);
    if (!ProcessStats::resetPeak(app)) {
        std::puts("the peak resident figure cannot be reset here");
        return false;
    }
    const double cpuBefore = ProcessStats::cpuSeconds(app);
    const auto start = server.listens();
    server.flood = flood;
    if (!listensReach(server, start + static_cast<std::size_t>(replies))) return false;
    // The next idle listen comes only once the last flooded one was done with.
    server.flood = FloodedListens::Flood::none;
    if (!listensReach(server, server.listens() + 1)) return false;
    const long peak = ProcessStats::peakResidentKilobytes(app);
    const double cpu = ProcessStats::cpuSeconds(app) - cpuBefore;
    if (idle < 0 || peak < 0) return false;
    std::printf("%.*s: idle %.1f MiB resident, peak %.1f MiB, growth %.1f MiB; %.3f s CPU per reply "
                "(%d replies, idle passes included)\n",
                static_cast<int>(FloodedListens::nameOf(flood).size()), FloodedListens::nameOf(flood).data(),
                idle / 1024.0, peak / 1024.0, (peak - idle) / 1024.0, cpu / replies, replies);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int replies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    FloodedListens server;
    HeadlessInstance instance;
    server.serve(instance.app);
    if (!instance.start()) {
        std::printf("the app did not start: %s\n", instance.errors().c_str());
        return 1;
    }
    std::printf("a million empty items is %.1f MB\n", FloodedListens::millionItems().size() / 1e6);
    for (const auto flood : {FloodedListens::Flood::millionItems, FloodedListens::Flood::endlessBody})
        if (!measure(server, instance.pid(), flood, replies) || instance.exited()) {
            std::printf("the measurement of %.*s did not finish: %s\n",
                        static_cast<int>(FloodedListens::nameOf(flood).size()),
                        FloodedListens::nameOf(flood).data(), instance.errors().c_str());
            return 1;
        }
    return 0;
}
