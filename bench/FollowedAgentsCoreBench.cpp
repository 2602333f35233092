// What following agents costs the loop in the core: taking one listing of the followed windows per
// pass (with the notices it gives), and making one pane's text fit to be said.
// Run: ./build/bench/FollowedAgentsCoreBench

#include "ovramac/FollowedAgents.h"
#include "ovramac/PaneText.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using ovramac::AgentWindow;
using ovramac::FollowedAgents;

std::vector<AgentWindow> windows(std::size_t count, std::int64_t now) {
    std::vector<AgentWindow> listed;
    for (std::size_t i = 0; i < count; ++i) {
        const auto project = "project-" + std::to_string(i % 4);
        AgentWindow window{"@" + std::to_string(i),
                           {project, "/home/me/dev/" + project, i % 2 ? "codex" : "claude",
                            static_cast<std::int64_t>(1000 + i)},
                           std::nullopt,
                           now};
        // Some print all the time, some fell silent, some ended.
        if (i % 3 == 1) window.lastOutputAt = 1000;
        if (i % 5 == 4) window.finishedAt = 1500;
        listed.push_back(std::move(window));
    }
    return listed;
}

// One pass of the loop, two seconds after the last, with the same windows listed.
void updatePerPass(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    FollowedAgents agents;
    std::int64_t now = 2000;
    for (auto _ : state) {
        now += 2;
        benchmark::DoNotOptimize(agents.update(windows(count, now), now));
    }
}

// A full pane as the multiplexer captures it: 50 lines of 200 columns, coloured, padded.
std::string capturedPane(bool ascii) {
    std::string pane;
    for (int line = 0; line < 50; ++line) {
        pane += std::string("\x1b[32m") + (ascii ? ">" : "\u276f") + "\x1b[0m \x1b[1mstep " +
                std::to_string(line) + "\x1b[22m ";
        pane += ascii ? "compiling core/src/FollowedAgents.cpp" : "Größe prüfen, 日本語のテキスト ✓";
        pane += std::string(120, ' ') + "\r\n";
    }
    return pane;
}

void lastLines(benchmark::State& state) {
    const auto pane = capturedPane(state.range(0) == 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ovramac::PaneText::lastLines(pane));
    state.counters["bytes"] = static_cast<double>(pane.size());
}

} // namespace

BENCHMARK(updatePerPass)->ArgName("agents")->Arg(10)->Arg(40);
BENCHMARK(lastLines)->ArgName("ascii")->Arg(1)->Arg(0);

BENCHMARK_MAIN();
