#include "ovramac/platform/linux/LinuxTerminalProgram.h"

#include "fakes/RecordingProcessRunner.h"
#include "fakes/RootedFileSystem.h"
#include "fixtures/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::RootedFileSystem;
using testing::TempDir;

const std::string line = "cd '/srv/web' && claude 'fix it'";
// The user's shell as an interactive login shell, the line as an argument of its own.
const std::vector<std::string> zsh = {"/bin/zsh", "-l", "-i", "-c", "eval \"$1\"\nexec '/bin/zsh' -i",
                                      "/bin/zsh", line};

std::vector<std::string> then(std::vector<std::string> options, const std::vector<std::string>& shell = zsh) {
    options.insert(options.end(), shell.begin(), shell.end());
    return options;
}

class LinuxTerminalProgramTest : public ::testing::Test {
protected:
    void program(const std::string& path) {
        const auto full = root.path() + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full) << "#!/bin/sh\n";
        ::chmod(full.c_str(), 0755);
    }
    void link(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(root.path() + from).parent_path());
        std::filesystem::create_symlink(root.path() + to, root.path() + from);
    }
    std::optional<ProgramLine> invocation() {
        return LinuxTerminalProgram(fileSystem, "/bin/zsh").invocation(line);
    }

    TempDir root;
    RootedFileSystem fileSystem{root.path()};
};

TEST_F(LinuxTerminalProgramTest, NoTerminalGivesNothing) {
    EXPECT_EQ(invocation(), std::nullopt);
}

// What the launch is told: no emulator at all, or the system's words for a start that failed.
TEST_F(LinuxTerminalProgramTest, SaysWhyNoWindowOpened) {
    testing::RecordingProcessRunner processes;
    const LinuxTerminalProgram terminal(fileSystem, "/bin/zsh");
    const TerminalWindow window{"web", "/srv/web", line, TerminalMode::window};
    EXPECT_EQ(terminal.open(window, processes),
              TerminalOpenResult::terminalFailed("no terminal emulator is installed"));
    EXPECT_TRUE(processes.started.empty());

    program("/usr/bin/xterm");
    processes.startSucceeds = false;
    EXPECT_EQ(terminal.open(window, processes),
              TerminalOpenResult::terminalFailed("Resource temporarily unavailable"));
    processes.startSucceeds = true;
    EXPECT_EQ(terminal.open(window, processes), TerminalOpenResult::opened());
}

TEST_F(LinuxTerminalProgramTest, ResolvesTheSystemsChoiceAndUsesItsOwnForm) {
    program("/usr/bin/lxterm");
    link("/etc/alternatives/x-terminal-emulator", "/usr/bin/lxterm");
    link("/usr/bin/x-terminal-emulator", "/etc/alternatives/x-terminal-emulator");
    program("/usr/bin/gnome-terminal");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/lxterm", then({"-fa", "Monospace", "-fs", "11", "-e"})}));
}

TEST_F(LinuxTerminalProgramTest, GnomeTerminalTakesTheCommandAfterADoubleDash) {
    program("/usr/bin/gnome-terminal");
    program("/usr/bin/xterm");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/gnome-terminal", then({"--"})}));
}

TEST_F(LinuxTerminalProgramTest, TheGnomeWrapperTakesOneString) {
    program("/usr/bin/gnome-terminal.wrapper");
    link("/usr/bin/x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper");
    EXPECT_EQ(
        invocation(),
        (ProgramLine{
            "/usr/bin/gnome-terminal.wrapper",
            {"-e",
             R"('/bin/zsh' '-l' '-i' '-c' 'eval "$1")"
             "\n"
             R"(exec '\''/bin/zsh'\'' -i' '/bin/zsh' 'cd '\''/srv/web'\'' && claude '\''fix it'\''')"}}));
}

TEST_F(LinuxTerminalProgramTest, XfceTakesTheRestAfterX) {
    program("/usr/bin/xfce4-terminal");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/xfce4-terminal", then({"-x"})}));
}

TEST_F(LinuxTerminalProgramTest, FallsBackToPlainShellWithoutAUserShell) {
    program("/usr/bin/konsole");
    const auto result = LinuxTerminalProgram(fileSystem, "").invocation(line);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->arguments,
              then({"-e"}, {"/bin/sh", "-l", "-i", "-c", "eval \"$1\"\nexec '/bin/sh' -i", "/bin/sh", line}));
}

} // namespace
} // namespace ovramac
