#include "ovramac/platform/linux/PaneProcesses.h"

#include "fixtures/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace ovramac {
namespace {

constexpr auto token = "0123abcd";
constexpr std::int64_t tmuxServer = 50;
constexpr std::int64_t pane = 100;

// One process of a stand-in /proc: its stat line, the file it runs, its command line and
// environment (entries separated by NULs), and its children.
struct FakeProcess {
    std::int64_t pid;
    std::int64_t parent;
    std::string program;
    std::string commandLine;
    std::string environment;
    std::string children;
};

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void add(const testing::TempDir& proc, const FakeProcess& process) {
    const auto folder = proc / std::to_string(process.pid);
    const auto id = std::to_string(process.pid);
    std::filesystem::create_directories(folder + "/task/" + id);
    // state, ppid, pgrp, session, tty_nr, tpgid, 13 more, then the start time.
    write(folder + "/stat", id + " (p) S " + std::to_string(process.parent) + " " + id + " " + id +
                                " 34816 " + id + " 0 0 0 0 0 0 0 0 0 20 0 1 0 4242 0 0\n");
    std::filesystem::create_symlink(process.program, folder + "/exe");
    write(folder + "/cmdline", process.commandLine);
    write(folder + "/environ", process.environment);
    write(folder + "/task/" + id + "/children", process.children);
}

struct StartCase {
    std::string label;
    FakeProcess paneProcess;
    AgentProcess::State state;
    friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.label; }
};

class PaneStart : public ::testing::TestWithParam<StartCase> {};

// Before the launch's agent runs, its pane is starting, or a start-up file replaced its shell
// and no agent will ever run there. Told apart by what the pane's process runs, so that a look
// in the moment after tmux forked it is not taken for a replaced shell for good.
TEST_P(PaneStart, IsToldFromWhatThePanesProcessRuns) {
    testing::TempDir proc;
    add(proc, {tmuxServer, 1, "/usr/bin/tmux", std::string("tmux\0new-session\0-d", 19), "HOME=/h", ""});
    add(proc, GetParam().paneProcess);
    const auto found = PaneProcesses(proc.path()).agentOf({pane, "/dev/pts/9", false}, token, nullptr);
    EXPECT_EQ(found.state, GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    Panes, PaneStart,
    ::testing::Values(
        StartCase{
            "forkedByTmuxNotYetTheShell",
            {pane, tmuxServer, "/usr/bin/tmux", std::string("tmux\0new-session\0-d", 19), "HOME=/h", ""},
            AgentProcess::State::starting},
        StartCase{"theLaunchsShellBeforeItsLine",
                  {pane, tmuxServer, "/bin/bash",
                   std::string("bash\0-l\0-c\0export OVRAMAC_LAUNCH=0123abcd\n", 42), "HOME=/h", ""},
                  AgentProcess::State::starting},
        StartCase{"aTmuxAStartUpFilePutInItsPlace",
                  {pane, tmuxServer, "/usr/bin/tmux", std::string("tmux\0attach", 11), "HOME=/h", ""},
                  AgentProcess::State::replaced},
        StartCase{"aShellAStartUpFilePutInItsPlace",
                  {pane, tmuxServer, "/bin/dash", std::string("dash\0-i", 7), "HOME=/h", ""},
                  AgentProcess::State::replaced}),
    [](const auto& info) { return info.param.label; });

} // namespace
} // namespace ovramac
