// What following agents costs: a private tmux server with 10 labelled agent windows (half of them
// printing, half asleep), listed many times, then a loop pass as the app makes it, then listed
// with every pane read as well. Prints the CPU time per pass of this process and of its children
// (the tmux clients), and the wall time.
// Run: ./build/bench/FollowedAgentsBench [passes]

#include "ovramac/FollowedAgents.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/TmuxAgentWindows.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"

#include "fakes/RecordingProcessRunner.h"
#include "fixtures/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <sys/resource.h>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

constexpr int agents = 10;

double cpuMilliseconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void measure(const char* what, int passes, const std::function<bool()>& pass) {
    const double selfBefore = cpuMilliseconds(RUSAGE_SELF);
    const double childrenBefore = cpuMilliseconds(RUSAGE_CHILDREN);
    const auto started = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < passes; ++i)
        failed += !pass();
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%s, %d agents, %d passes: CPU per pass %.3f ms (this process %.3f, children %.3f), "
        "wall %.3f ms%s\n",
        what, agents, passes,
        (cpuMilliseconds(RUSAGE_SELF) - selfBefore + cpuMilliseconds(RUSAGE_CHILDREN) - childrenBefore) /
            passes,
        (cpuMilliseconds(RUSAGE_SELF) - selfBefore) / passes,
        (cpuMilliseconds(RUSAGE_CHILDREN) - childrenBefore) / passes, wall / passes,
        failed ? " (some passes failed)" : "");
}

} // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    testing::TempDir dir;
    const ProgramLine server{"/usr/bin/tmux", {"-S", dir / "socket", "-f", "/dev/null"}};
    const TmuxTerminalProgram terminal("/bin/sh", server);
    testing::RecordingProcessRunner processes;
    std::vector<FollowedLaunch> launches;
    for (int i = 0; i < agents; ++i) {
        const auto name = "project-" + std::to_string(i);
        // Each a process of its own under the pane's shell, as an agent is.
        const std::string line =
            i % 2 ? "sleep 3600" : "sh -c 'while :; do echo working on " + name + "; sleep 1; done'";
        const AgentLabels labels{name, dir.path(), "claude", static_cast<std::int64_t>(std::time(nullptr)),
                                 TerminalLauncher::newToken()};
        const auto opened =
            terminal.open({name, dir.path(), line, TerminalMode::tmux, "Claude Code", labels}, processes);
        if (!opened) {
            std::printf("tmux refused to open an agent window\n");
            return 1;
        }
        launches.push_back({labels, opened.windowId, opened.paneId, opened.panePid, true});
    }

    TmuxAgentWindows windows(server);
    // What the follower does with a listing: the kept launches' panes, and each agent's process.
    std::map<std::string, AgentProcess> known;
    const auto followedNow = [&](std::int64_t now) {
        auto joined = FollowedAgents::joined(launches, windows.list().panes);
        for (auto& window : joined) {
            const auto key = FollowedAgents::identity(window);
            const auto before = known.find(key);
            const auto process = windows.process(window, before == known.end() ? nullptr : &before->second);
            FollowedAgents::apply(window, process, now);
            known[key] = process;
        }
        return joined;
    };
    if (followedNow(0).size() != agents) std::printf("not every agent pane is followed\n");
    measure("listing", passes, [&] { return windows.list().panes.size() >= agents; });
    // A pass of the loop as the app makes it: the panes' signs from the system, and a listing only
    // when they say one could show something new (the first pass, and one every two minutes).
    FollowedAgents followed;
    const auto signs = [&](const AgentWindow& window) { return windows.signs(window); };
    measure("a loop pass (signs, listing when needed)", passes, [&] {
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        if (followed.wantsListing(signs, now)) followed.update(followedNow(now), now);
        return followed.agents().size() == agents;
    });
    // What a tell checks just before its keys: is the agent in front.
    measure("checking every agent is in front", passes, [&] {
        bool all = true;
        for (const auto& agent : followed.agents()) {
            const auto found = known.find(FollowedAgents::identity(agent));
            all = found != known.end() && windows.process(agent, &found->second).inFront && all;
        }
        return all;
    });
    measure("listing and reading every pane", passes / 10 + 1, [&] {
        const auto joined = followedNow(static_cast<std::int64_t>(std::time(nullptr)));
        bool read = joined.size() == agents;
        for (const auto& window : joined)
            read = windows.shownText(window.paneId).has_value() && read;
        return read;
    });

    auto kill = server;
    kill.arguments.push_back("kill-server");
    BoundedRun::run(kill, 10s);
    return 0;
}
