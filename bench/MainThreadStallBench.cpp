// The main thread's longest stall while the app waits on other programs: a probe timer every 5 ms
// on the main thread records how late it fires. Three cases:
//   - a launch whose tool only the login shell knows (a shell function), with a login shell that
//     takes 3 s to start: once on the main thread as the app launched before, once through the
//     Launcher;
//   - the first look at 2,000 processes (a /proc tree of plain files);
//   - `ovramac status` on the real binary while such a launch is under way in the instance.
//   - a followed agent asked about and told a line, with a tmux that takes 1 s for every call: once
//     as the follower did it before (listing and reading on the main thread), once as it does now.
// Goal: at most 20 ms stall in each, status at most 60 ms.
// Run: ./build/bench/MainThreadStallBench

#include "ovramac/FollowedLaunchesFile.h"
#include "ovramac/LocalAgentDetector.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/AgentActivityWatch.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/Companion.h"
#include "ovramac/platform/linux/LoginShellCommandLookup.h"
#include "ovramac/platform/linux/ProcProcessListing.h"
#include "ovramac/platform/linux/TmuxAgentWindows.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/RecordingTerminal.h"
#include "fakes/TestCompanionServices.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <vector>

using namespace ovramac;
using namespace std::chrono_literals;

namespace {

// Fires every 5 ms on the main thread and keeps the longest lateness seen.
class StallProbe {
public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last - period * 1'000'000);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start(static_cast<int>(period));
    }
    double stop() {
        m_timer.stop();
        return static_cast<double>(std::max<qint64>(m_longest, 0)) / 1e6;
    }
    static constexpr qint64 period = 5;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A login shell that takes three seconds to start and knows `agy` only as a function; named sh,
// it is run as a POSIX shell.
std::string slowShell(const std::string& folder) {
    std::filesystem::create_directories(folder + "/slow");
    const auto path = folder + "/slow/sh";
    std::ofstream(path) << "#!/bin/sh\nsleep 3\nfor line; do :; done\n"
                           "exec /bin/sh -c \"agy() { :; }; $line\"\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

void launchCase() {
    testing::TempDir home;
    testing::TestCompanionServices wiring(home.path());
    std::filesystem::create_directories(home / "web");
    std::filesystem::create_directories(home / ".ovra");
    ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "antigravity"}},
                       wiring.fileSystem, false);
    const LoginShellCommandLookup shell{LoginShellCommand(slowShell(home.path())), 10s};
    testing::RecordingTerminal terminal;
    LaunchPlatform platform{wiring.fileSystem, wiring.processes, terminal, ToolFallbacks::none(), {}, shell};
    const auto request = LaunchRequest::forProject({"1", "web", home / "web", "antigravity"}, {}, {});

    StallProbe probe;
    probe.start();
    // As the app launched before: the whole launch on the main thread, the probe held up behind it.
    QTimer::singleShot(20, [&] { TerminalLauncher::launch(request, TerminalMode::tmux, platform); });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double before = probe.stop();

    wiring.settings.setBool("remoteLauncherEnabled", false);
    const auto usual = wiring.services();
    Companion state(CompanionServices{.fileSystem = usual.fileSystem,
                                      .processes = usual.processes,
                                      .processListing = usual.processListing,
                                      .terminal = terminal,
                                      .keepAwake = usual.keepAwake,
                                      .settings = usual.settings,
                                      .folderPicker = usual.folderPicker,
                                      .network = usual.network,
                                      .timing = usual.timing,
                                      .commandLookup = shell});
    probe.start();
    const auto outcome = QCoro::waitFor(state.launchProject(state.projects().at(0)));
    const double through = probe.stop();
    std::printf("launch, tool only the 3 s login shell knows: longest main-thread stall %.1f ms on the "
                "main thread (before), %.1f ms through the Launcher (%s)\n",
                before, through, outcome ? "started" : outcome.localSentence().c_str());
}

// A /proc of plain files: 2,000 processes, one in five named like an agent.
void processCase() {
    testing::TempDir proc;
    for (int pid = 1000; pid < 3000; ++pid) {
        const auto folder = proc / std::to_string(pid);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/comm") << (pid % 5 == 0 ? "claude" : "bash") << "\n";
        std::filesystem::create_directory_symlink(proc.path(), folder + "/cwd");
    }
    PosixProcessRunner processes;
    ProcProcessListing listing(processes, proc.path());
    QElapsedTimer direct;
    direct.start();
    const auto found = LocalAgentDetector::detectActivity(listing).agents.size();
    const double onMain = static_cast<double>(direct.nsecsElapsed()) / 1e6;

    ProcProcessListing fresh(processes, proc.path());
    AgentActivityWatch watch(fresh, 2s, 30s);
    StallProbe probe;
    probe.start();
    bool looked = false;
    QObject::connect(&watch, &AgentActivityWatch::looked, [&] { looked = true; });
    watch.start();
    while (!looked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A few more probes after the look came back.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("first look at 2,000 processes (%zu agents): %.1f ms on the main thread (before), "
                "longest main-thread stall %.1f ms through the watch\n",
                found, onMain, probe.stop());
}

// `ovramac status` on the real binary, asked while the instance's launch waits on a login shell
// that takes three seconds.
int statusCase() {
    testing::HeadlessInstance instance;
    const auto& home = instance.app.home;
    std::filesystem::create_directories(home / "web");
    std::ofstream(home / ".profile") << "[ -e \"$HOME/slow\" ] && sleep 3\nagy() { sleep 600; }\n";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (instance.run({"projects", "add", home / "web", "--tool", "antigravity"}).status != 0 ||
        instance.run({"set", "voice-launcher", "off"}).status != 0 || !instance.start()) {
        std::puts("the headless instance did not start");
        return 1;
    }
    std::ofstream(home / "slow").flush();
    auto launch = std::async(std::launch::async, [&] { return instance.run({"launch", "web"}); });
    std::this_thread::sleep_for(300ms);
    std::vector<double> ms;
    PosixProcessRunner processes;
    while (launch.wait_for(0s) == std::future_status::timeout && ms.size() < 20) {
        const auto started = std::chrono::steady_clock::now();
        const auto out = processes.readOutput({testing::AppUnderTest::binary(), {"status"}});
        if (!out || !out->starts_with("OvraMac: running")) break;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        std::this_thread::sleep_for(50ms);
    }
    const auto ran = launch.get();
    if (ms.empty()) {
        std::puts("ovramac status did not answer during the launch");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("ovramac status during a launch in progress: median %.1f ms, slowest %.1f ms (%zu runs; "
                "the launch exited %d)\n",
                ms[ms.size() / 2], ms.back(), ms.size(), ran.status);
    return 0;
}

} // namespace

// A followed agent that reads lines, on a private tmux server the follower reaches through a
// wrapper that waits a second before every call.
void followCase() {
    testing::TempDir home;
    testing::TestCompanionServices wiring(home.path());
    const auto socket = home / "tmux.socket";
    const ProgramLine fast{"/usr/bin/tmux", {"-S", socket, "-f", "/dev/null"}};
    const auto slowPath = home / "slow-tmux";
    std::ofstream(slowPath) << "#!/bin/sh\nsleep 1\nexec /usr/bin/tmux -S '" + socket +
                                   "' -f /dev/null \"$@\"\n";
    ::chmod(slowPath.c_str(), 0755);
    const AgentLabels labels{"web", home.path(), "claude", AgentFollower::secondsSinceEpoch(),
                             TerminalLauncher::newToken()};
    const TmuxTerminalProgram terminal("/bin/sh", fast);
    const auto opened =
        terminal.open({"web", home.path(), "exec /bin/sh -c 'while IFS= read -r line; do :; done'",
                       TerminalMode::tmux, "Claude Code", labels},
                      wiring.processes);
    if (!opened) {
        std::printf("followed agent: tmux refused: %s\n", opened.reason.c_str());
        return;
    }
    FollowedLaunchesFile::add(wiring.fileSystem,
                              {labels, opened.windowId, opened.paneId, opened.panePid, true});
    AppSettings settings(wiring.settings);
    settings.set(Setting::followAgents, "on");
    TmuxAgentWindows slow({slowPath, {}});
    AgentFollower follower(slow, settings, wiring.fileSystem, nullptr);
    // Found in its pane before the probe starts, as a pass would have found it.
    for (QElapsedTimer found; !found.isValid() || found.elapsed() < 10'000;) {
        if (!found.isValid()) found.start();
        follower.relist();
        if (!follower.agents().empty() && follower.agents()[0].running()) break;
    }
    const std::vector<ApprovedProject> projects{{"1", "web", home.path(), "claude"}};

    StallProbe probe;
    probe.start();
    // As the follower asked before: listing and reading on the main thread.
    QTimer::singleShot(20, [&] {
        follower.relist();
        slow.shownText(opened.paneId);
    });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double before = probe.stop();

    probe.start();
    std::string said;
    for (const auto kind : {FollowCommand::Kind::status, FollowCommand::Kind::tell}) {
        PhoneDialogue::Budget budget;
        const auto answer =
            QCoro::waitFor(follower.answer({kind, projects[0], std::nullopt, "yes"}, projects, budget));
        said += (said.empty() ? "" : " / ") + answer.said.value_or("(nothing said)");
    }
    const double now = probe.stop();
    std::printf("followed agent asked and told, tmux 1 s a call: longest main-thread stall %.1f ms on the "
                "main thread (before), %.1f ms now (%s)\n",
                before, now, said.c_str());
    auto kill = fast;
    kill.arguments.push_back("kill-server");
    wiring.processes.readOutput(kill);
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    launchCase();
    processCase();
    followCase();
    return statusCase();
}
