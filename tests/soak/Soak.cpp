// Runs the real app against the real relay for a while, with something said every few seconds,
// and the voice launcher switched off and on again now and then, as a user flicks it; reports what
// came of it: launches made, replies received, flicks, errors, and the app's resident memory, open
// descriptors and unreaped children. Not part of the test suite: scripts/soak runs it.
// Usage: ovramac-soak [seconds, default 600] [seconds between lines, default 3]
//                     [seconds between flicks of the switch, default 20; 0 for none]

#include "fixtures/ProcessStats.h"
#include "fixtures/RelayHarness.h"
#include "fixtures/XvfbDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::size_t lines(const std::string& path) {
    const auto text = PosixFileSystem().readFile(path).value_or("");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The switch set through the running instance's command line, as a user or a script does.
bool setVoiceLauncher(PosixProcessRunner& processes, bool on) {
    const auto said =
        processes.readOutput({testing::AppUnderTest::binary(), {"set", "voice-launcher", on ? "on" : "off"}});
    return said && said->find(on ? "voice-launcher is on" : "voice-launcher is off") != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int flickEvery = argc > 3 ? std::max(0, std::atoi(argv[3])) : 20;

    testing::XvfbDisplay display;
    testing::RelayHarness harness;
    // A stand-in agent that notes its launch and closes its terminal window, so that hours of
    // launches do not pile up windows.
    const auto launchLog = harness.app.home / "launches";
    {
        const auto stub = harness.app.home / "bin/claude";
        std::ofstream(stub) << "#!/bin/sh\nprintf '%s %s\\n' \"$PWD\" \"$*\" >> '" << launchLog
                            << "'\nkill -HUP $PPID\n";
        ::chmod(stub.c_str(), 0755);
    }
    if (!display.ready() || !harness.startRelay() || !harness.startApp()) {
        std::puts("soak: the display, the relay or the app did not start");
        return 1;
    }
    const pid_t app = harness.appPid();
    if (app == 0) {
        std::puts("soak: the app did not come up");
        return 1;
    }
    // Past start-up: the first passes, and the no-tray panel window that opens after 5 s.
    std::this_thread::sleep_for(10s);
    const long residentStart = testing::ProcessStats::residentKilobytes(app);
    const long descriptorsStart = testing::ProcessStats::openDescriptors(app);
    const double cpuStart = testing::ProcessStats::cpuSeconds(app);

    std::size_t said = 0;
    std::size_t launchesAsked = 0;
    std::size_t flicks = 0;
    std::size_t flicksFailed = 0;
    std::mt19937 random(std::random_device{}());
    const auto begun = std::chrono::steady_clock::now();
    auto lastFlick = begun;
    while (std::chrono::steady_clock::now() - begun < std::chrono::seconds(seconds)) {
        if (flickEvery > 0 &&
            std::chrono::steady_clock::now() - lastFlick >= std::chrono::seconds(flickEvery)) {
            // Off, and on again a moment later: whatever call is under way is cut short.
            flicksFailed += !setVoiceLauncher(harness.processes, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 2000));
            flicksFailed += !setVoiceLauncher(harness.processes, true);
            ++flicks;
            lastFlick = std::chrono::steady_clock::now();
        }
        // Three launches in an approved folder, then one in a folder that is not approved.
        const bool approved = said % 4 != 3;
        const auto line = approved ? "start claude in web and ask it to fix test " + std::to_string(said)
                                   : "start claude in billing and ask it to fix test " + std::to_string(said);
        if (harness.say(line)) {
            ++said;
            launchesAsked += approved;
        }
        std::this_thread::sleep_for(std::chrono::seconds(every));
    }
    // Time for the last replies and launches. A listen cut short by the switch may take one line
    // with it: the relay has handed it to the request the app gave up.
    const auto reply = std::string("tell (Mac): ");
    const auto started = [&] {
        return occurrences(harness.relayOutput(), reply + "Started Claude Code in web");
    };
    testing::eventually([&] { return occurrences(harness.relayOutput(), reply) + flicks >= said; }, 30s);
    testing::eventually([&] { return lines(launchLog) >= started(); }, 30s);
    std::this_thread::sleep_for(2s);

    const auto output = harness.relayOutput();
    const std::size_t replies = occurrences(output, reply);
    const std::size_t startedSaid = started();
    // Past the app's bound of launches a minute, a launch is refused and the phone told so.
    const std::size_t refusals = occurrences(output, reply + "Skipped");
    const std::size_t launches = lines(launchLog);
    const std::size_t lost = said > replies ? said - replies : 0;
    const bool running = testing::ProcessStats::residentKilobytes(app) >= 0;
    const std::size_t errors = (launches > startedSaid ? launches - startedSaid : startedSaid - launches) +
                               (lost > flicks ? lost - flicks : 0) + flicksFailed + (running ? 0 : 1);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();

    std::printf("soak: %.0f s, %zu lines said (one every %d s)\n", wall, said, every);
    std::printf(
        "soak: launches made %zu of %zu asked; %zu said started, %zu refused past the bound a minute\n",
        launches, launchesAsked, startedSaid, refusals);
    std::printf("soak: replies received %zu of %zu; %zu lines lost with a listen the switch cut short\n",
                replies, said, lost);
    std::printf("soak: voice launcher switched off and on %zu times, %zu switchings failed\n", flicks,
                flicksFailed);
    std::printf("soak: errors %zu%s\n", errors, running ? "" : " (the app is no longer running)");
    std::printf("soak: resident memory %.1f MiB at start, %.1f MiB at end\n", residentStart / 1024.0,
                testing::ProcessStats::residentKilobytes(app) / 1024.0);
    std::printf("soak: open file descriptors %ld at start, %ld at end\n", descriptorsStart,
                testing::ProcessStats::openDescriptors(app));
    const auto zombies = testing::ProcessStats::zombieChildrenOf(app);
    std::printf("soak: zombie children of the app at end: %zu", zombies.size());
    for (const auto& name : zombies)
        std::printf(" %s", name.c_str());
    std::printf("\n");
    std::printf("soak: app CPU %.2f s over the run\n", testing::ProcessStats::cpuSeconds(app) - cpuStart);
    return errors == 0 ? 0 : 1;
}
