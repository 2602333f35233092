#include "ovramac/platform/linux/LinuxTerminalProgram.h"

#include "fakes/RecordingProcessRunner.h"
#include "fakes/RootedFileSystem.h"
#include "fixtures/TempDir.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::RootedFileSystem;
using testing::TempDir;

// Must stay above zsh, which copies it: globals of one file are initialised from top to bottom.
const std::string line = "cd '/srv/web' && claude 'fix it'";
// The user's shell as an interactive login shell, the line as an argument of its own.
const std::vector<std::string> zsh = {"/bin/zsh", "-l", "-i", "-c", "eval \"$1\"\nexec '/bin/zsh' -i",
                                      "/bin/zsh", line};

// Options end with the emulator's command flag, as the shell's program and arguments follow
// directly: {"--"} gives "--", "/bin/zsh", "-l" and so on.
std::vector<std::string> then(std::vector<std::string> options, const std::vector<std::string>& shell = zsh) {
    options.insert(options.end(), shell.begin(), shell.end());
    return options;
}

class LinuxTerminalProgramTest : public ::testing::Test {
protected:
    // The path is the one the tested code sees, such as "/usr/bin/xterm"; the file lands below the
    // temporary root. Its content matters only where it is really run.
    void program(const std::string& path) {
        const auto full = root.path() + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full) << "#!/bin/sh\n";
        ::chmod(full.c_str(), 0755);
    }
    // Makes from a link that points to to. Both get the root in front, as an absolute target
    // without it would lead out of the folder into the real system. The target need not exist yet.
    void link(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(root.path() + from).parent_path());
        std::filesystem::create_symlink(root.path() + to, root.path() + from);
    }
    // Builds a new LinuxTerminalProgram at each call, so the answer reflects the programs and
    // links made so far.
    std::optional<ProgramLine> invocation() {
        return LinuxTerminalProgram(fileSystem, "/bin/zsh").invocation(line);
    }

    // Declared before fileSystem, whose initialiser reads its path.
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
    const TerminalWindow window{"web", "/srv/web", line, TerminalMode::window, "Claude Code"};
    // The same terminal object is asked before and after xterm appears, so the emulator has to be
    // looked up at each open() and not kept from the constructor.
    EXPECT_EQ(terminal.open(window, processes),
              TerminalOpenResult::terminalFailed("no terminal emulator is installed"));
    // With no emulator found, the runner must not be asked to start anything.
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
    // Two links lead to lxterm, as with Debian's alternatives. The expected program is the end of
    // the chain, since its name decides which options fit, and it wins over the installed
    // gnome-terminal.
    link("/etc/alternatives/x-terminal-emulator", "/usr/bin/lxterm");
    link("/usr/bin/x-terminal-emulator", "/etc/alternatives/x-terminal-emulator");
    program("/usr/bin/gnome-terminal");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/lxterm", then({"-fa", "Monospace", "-fs", "11", "-e"})}));
}

TEST_F(LinuxTerminalProgramTest, GnomeTerminalTakesTheCommandAfterADoubleDash) {
    program("/usr/bin/gnome-terminal");
    // A second emulator, to show that gnome-terminal is preferred to xterm when no
    // x-terminal-emulator link makes the choice.
    program("/usr/bin/xterm");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/gnome-terminal", then({"--"})}));
}

TEST_F(LinuxTerminalProgramTest, TheGnomeWrapperTakesOneString) {
    program("/usr/bin/gnome-terminal.wrapper");
    link("/usr/bin/x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper");
    // The whole command is one argument after -e, so each word is put in single quotes and a quote
    // inside a word becomes '\''. Thus 'fix it' within the line turns into '\''fix it'\'', and the
    // newline after eval "$1" stays as it is.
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
    // Stops the test here if there is no value, as the next check dereferences it.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->arguments,
              then({"-e"}, {"/bin/sh", "-l", "-i", "-c", "eval \"$1\"\nexec '/bin/sh' -i", "/bin/sh", line}));
}

// Runs the programs of the folder that stands for "/", for real.
class RootedProcessRunner final : public ProcessRunner {
public:
    explicit RootedProcessRunner(std::string root) : m_root(std::move(root)) {}
    StartResult startDetached(const ProgramLine& line) override { return m_real.startDetached(rooted(line)); }
    StartResult startSettled(const ProgramLine& line, std::chrono::milliseconds settle) override {
        return m_real.startSettled(rooted(line), settle);
    }
    std::optional<std::string> readOutput(const ProgramLine& line) override {
        return m_real.readOutput(rooted(line));
    }
    std::unique_ptr<ChildProcess> startOwned(const ProgramLine& line, StandardInput input,
                                             StandardError error) override {
        return m_real.startOwned(rooted(line), input, error);
    }

private:
    // Works on its own copy and changes the program alone: with root /tmp/x, /usr/bin/xterm
    // becomes /tmp/x/usr/bin/xterm. Arguments keep their paths, so a shell named there is the real
    // system's.
    ProgramLine rooted(ProgramLine line) const {
        line.program = m_root + line.program;
        return line;
    }
    std::string m_root;
    PosixProcessRunner m_real;
};

// A stand-in emulator (its script; none: no emulator at all) and what opening a window with it
// comes to. {pid} is a file the script may write its pid to.
struct EmulatorCase {
    std::string name;
    std::optional<std::string> script;
    TerminalOpenResult result;
};

class StandInEmulators : public LinuxTerminalProgramTest, public ::testing::WithParamInterface<EmulatorCase> {
protected:
    // Runs while root still exists, so the pid file can still be read. The "Stays" script writes
    // $$ and then uses exec, which keeps the pid, so the number is that of the sleep.
    void TearDown() override {
        // The one that stays is ended here, by the pid it wrote.
        std::ifstream file(root.path() + "/pid");
        // Without a pid file the read fails and nothing is signalled. Zero and negative numbers
        // are ruled out because kill() takes them for process groups, zero being the test's own.
        if (pid_t pid = 0; file >> pid && pid > 0) ::kill(pid, SIGTERM);
    }
};

TEST_P(StandInEmulators, OpenedOnlyWhileTheEmulatorStays) {
    const auto& c = GetParam();
    if (c.script) {
        auto script = *c.script;
        // Puts the real path in place of each {pid}; 5 is the length of that marker. The search
        // ends because the path put in does not hold the marker itself.
        for (auto at = script.find("{pid}"); at != std::string::npos; at = script.find("{pid}"))
            script.replace(at, 5, root.path() + "/pid");
        // Comes before the script is written: it makes the folder and the executable file, and the
        // stream below then replaces the content but keeps the mode. The other way round, the stub
        // would overwrite the script.
        program("/usr/bin/xterm");
        std::ofstream(root.path() + "/usr/bin/xterm") << script;
    }
    RootedProcessRunner processes(root.path());
    const TerminalWindow window{"web", "/srv/web", line, TerminalMode::window, "Claude Code"};
    EXPECT_EQ(LinuxTerminalProgram(fileSystem, "/bin/sh").open(window, processes), c.result);
}

// The cases separate an early end with a non-zero status, which is a failure, from one with status
// 0, which counts as opened. With the interpreter missing, the script exists but the system
// reports "No such file or directory"; the expected path is the one without the root.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StandInEmulators,
    ::testing::Values(
        // xterm run as root warns first; the last line is the reason.
        EmulatorCase{"GivesUpWithAnError",
                     "#!/bin/sh\necho 'Warning: This program is an suid-root program' >&2\n"
                     "echo 'xterm: DISPLAY is not set' >&2\nexit 1\n",
                     TerminalOpenResult::terminalFailed("xterm: DISPLAY is not set")},
        EmulatorCase{"GivesUpSilently", "#!/bin/sh\nexit 3\n",
                     TerminalOpenResult::terminalFailed("exited with status 3")},
        EmulatorCase{"Stays", "#!/bin/sh\necho $$ > '{pid}'\nexec sleep 60\n", TerminalOpenResult::opened()},
        // An emulator that hands the window to one of its own already running is done at once.
        EmulatorCase{"HandsOver", "#!/bin/sh\nexit 0\n", TerminalOpenResult::opened()},
        EmulatorCase{
            "InterpreterMissing", "#!/nowhere/sh\n",
            TerminalOpenResult::terminalFailed("No such file or directory").missing("/usr/bin/xterm")},
        EmulatorCase{"NoneInstalled", std::nullopt,
                     TerminalOpenResult::terminalFailed("no terminal emulator is installed")}),
    [](const auto& info) { return info.param.name; });

// Each emulator gets its own title option, "OvraMac: <project> - <Tool>" in one argument before the
// command; a name that looks like options or shell text stays inside it.
struct TitleCase {
    std::string name;
    std::string program;
    std::string project;
    std::vector<std::string> options; // up to the command's flag
    std::string commandFlag;
};

class TerminalTitles : public LinuxTerminalProgramTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TerminalTitles, TitleTheWindowWithTheProjectAndTheTool) {
    const auto& c = GetParam();
    program(c.program);
    testing::RecordingProcessRunner processes;
    const TerminalWindow window{c.project, "/srv/web", line, TerminalMode::window, "Claude Code"};
    // Has to hold before the list of started programs is looked at, as started[0] is read below.
    ASSERT_EQ(LinuxTerminalProgram(fileSystem, "/bin/zsh").open(window, processes),
              TerminalOpenResult::opened());
    ASSERT_EQ(processes.started.size(), 1U);
    // Builds title options, command flag, then the shell: for konsole "-p", "tabtitle=OvraMac: web
    // - Claude Code", "-e", "/bin/zsh" and the rest.
    auto expected = c.options;
    expected.push_back(c.commandFlag);
    EXPECT_EQ(processes.started[0], (ProgramLine{c.program, then(expected)}));
}

// In the untrusted names a newline becomes "?", while quotes and $(id) stay, as no shell reads the
// argument. For konsole ";" and "%" become "_" too: "web;Command=/bin/evil %d" is shown as
// "web_Command=/bin/evil _d".
INSTANTIATE_TEST_SUITE_P(
    PerTerminal, TerminalTitles,
    ::testing::Values(
        TitleCase{"xterm",
                  "/usr/bin/xterm",
                  "web",
                  {"-fa", "Monospace", "-fs", "11", "-T", "OvraMac: web - Claude Code"},
                  "-e"},
        TitleCase{"gnome", "/usr/bin/gnome-terminal", "web", {"--title", "OvraMac: web - Claude Code"}, "--"},
        TitleCase{"konsole", "/usr/bin/konsole", "web", {"-p", "tabtitle=OvraMac: web - Claude Code"}, "-e"},
        TitleCase{"xfce", "/usr/bin/xfce4-terminal", "web", {"--title", "OvraMac: web - Claude Code"}, "-x"},
        TitleCase{"xtermUntrusted",
                  "/usr/bin/xterm",
                  "-e sh $(id);`x`\nweb",
                  {"-fa", "Monospace", "-fs", "11", "-T", "OvraMac: -e sh $(id);`x`?web - Claude Code"},
                  "-e"},
        // Konsole would read ";" as the start of another property and "%d" as the folder.
        TitleCase{"konsoleUntrusted",
                  "/usr/bin/konsole",
                  "web;Command=/bin/evil %d",
                  {"-p", "tabtitle=OvraMac: web_Command=/bin/evil _d - Claude Code"},
                  "-e"}),
    [](const auto& info) { return info.param.name; });

// Forms with no title option of their own are started as before.
TEST_F(LinuxTerminalProgramTest, TheGnomeWrapperGetsNoTitle) {
    program("/usr/bin/gnome-terminal.wrapper");
    link("/usr/bin/x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper");
    testing::RecordingProcessRunner processes;
    const TerminalWindow window{"web", "/srv/web", line, TerminalMode::window, "Codex"};
    LinuxTerminalProgram(fileSystem, "/bin/zsh").open(window, processes);
    ASSERT_EQ(processes.started.size(), 1U);
    // invocation() is given the line but no window, so its result holds no title; equality shows
    // that open() added none.
    EXPECT_EQ(processes.started[0], invocation());
}

} // namespace
} // namespace ovramac
