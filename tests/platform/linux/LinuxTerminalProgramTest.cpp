/*
 * Checks which terminal emulator is chosen on Linux and the exact argument list it is started
 * with. Each test fills a temporary folder with stub executables and symlinks, and the file system
 * given to the code under test is rooted there, so expected paths carry no temporary prefix. The
 * fixture's invocation() asks for the command line alone, while tests of open() pass a recording
 * runner and compare what it was told to start. The shell part hardly varies between expectations,
 * so then() appends it to the options that differ per emulator.
 */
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

// The quotes and the && show whether a form hands the line on untouched as one argument or has to
// quote it again, as the single string for the GNOME wrapper does.
const std::string line = "cd '/srv/web' && claude 'fix it'";
// The user's shell as an interactive login shell, the line as an argument of its own.
const std::vector<std::string> zsh = {"/bin/zsh", "-l", "-i", "-c", "eval \"$1\"\nexec '/bin/zsh' -i",
                                      "/bin/zsh", line};

// The options are taken by value, so the caller's list stays as it was. For example, then({"-e"})
// gives "-e", "/bin/zsh", "-l" and so on, with the line last.
std::vector<std::string> then(std::vector<std::string> options, const std::vector<std::string>& shell = zsh) {
    options.insert(options.end(), shell.begin(), shell.end());
    return options;
}

class LinuxTerminalProgramTest : public ::testing::Test {
protected:
    // The path starts with a slash and is joined as text. Joining two filesystem paths with "/"
    // would drop the root, because an absolute right-hand side replaces the left.
    void program(const std::string& path) {
        const auto full = root.path() + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        // The stream is a temporary that closes at the end of this statement. It creates the file
        // without execute bits, so the mode has to be set afterwards.
        std::ofstream(full) << "#!/bin/sh\n";
        ::chmod(full.c_str(), 0755);
    }
    // The link is made at "from" and points to "to". Both are placed below the root, so the stored
    // target is a real absolute path that includes the temporary folder.
    void link(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(root.path() + from).parent_path());
        std::filesystem::create_symlink(root.path() + to, root.path() + from);
    }
    std::optional<ProgramLine> invocation() {
        return LinuxTerminalProgram(fileSystem, "/bin/zsh").invocation(line);
    }

    // Must stay declared before fileSystem, whose initializer reads its path; members are
    // constructed in the order of their declaration.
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
    EXPECT_EQ(terminal.open(window, processes),
              TerminalOpenResult::terminalFailed("no terminal emulator is installed"));
    // The failure has to come before any start is tried, which sets this case apart from the
    // refused start below.
    EXPECT_TRUE(processes.started.empty());

    // The emulator appears only after the terminal object was built and has failed once, so open()
    // must look again on each call and not keep an earlier result.
    program("/usr/bin/xterm");
    processes.startSucceeds = false;
    EXPECT_EQ(terminal.open(window, processes),
              TerminalOpenResult::terminalFailed("Resource temporarily unavailable"));
    processes.startSucceeds = true;
    EXPECT_EQ(terminal.open(window, processes), TerminalOpenResult::opened());
}

// The link chain has two hops, and the expected program is its end, since the options depend on
// which emulator that is: lxterm gets font options and "-e". gnome-terminal is present to show
// that the system's choice wins over another installed emulator.
TEST_F(LinuxTerminalProgramTest, ResolvesTheSystemsChoiceAndUsesItsOwnForm) {
    program("/usr/bin/lxterm");
    link("/etc/alternatives/x-terminal-emulator", "/usr/bin/lxterm");
    link("/usr/bin/x-terminal-emulator", "/etc/alternatives/x-terminal-emulator");
    program("/usr/bin/gnome-terminal");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/lxterm", then({"-fa", "Monospace", "-fs", "11", "-e"})}));
}

// With no x-terminal-emulator link, gnome-terminal is preferred to xterm.
TEST_F(LinuxTerminalProgramTest, GnomeTerminalTakesTheCommandAfterADoubleDash) {
    program("/usr/bin/gnome-terminal");
    program("/usr/bin/xterm");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/gnome-terminal", then({"--"})}));
}

TEST_F(LinuxTerminalProgramTest, TheGnomeWrapperTakesOneString) {
    program("/usr/bin/gnome-terminal.wrapper");
    link("/usr/bin/x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper");
    // Every word is put in single quotes, and a quote inside a word becomes '\'' (close, escaped
    // quote, reopen), so cd '/srv/web' turns into 'cd '\''/srv/web'\'''. The adjacent literals
    // form one argument; the line break stands in an ordinary literal because a raw one would keep
    // the backslash and the n.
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
    // With an empty user shell, /bin/sh fills three places: the shell that is started, the one the
    // script stays in, and the word before the line that becomes $0, so that the line is $1.
    EXPECT_EQ(result->arguments,
              then({"-e"}, {"/bin/sh", "-l", "-i", "-c", "eval \"$1\"\nexec '/bin/sh' -i", "/bin/sh", line}));
}

// Each emulator gets its own title option, "OvraMac: <project> - <Tool>" in one argument before the
// command; a name that looks like options or shell text stays inside it.
struct TitleCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::string program;
    std::string project;
    std::vector<std::string> options; // up to the command's flag
    std::string commandFlag;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base next to the fixture's.
class TerminalTitles : public LinuxTerminalProgramTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TerminalTitles, TitleTheWindowWithTheProjectAndTheTool) {
    const auto& c = GetParam();
    program(c.program);
    testing::RecordingProcessRunner processes;
    const TerminalWindow window{c.project, "/srv/web", line, TerminalMode::window, "Claude Code"};
    ASSERT_EQ(LinuxTerminalProgram(fileSystem, "/bin/zsh").open(window, processes),
              TerminalOpenResult::opened());
    // Has to be an assertion that stops the test, because the first element is read below.
    ASSERT_EQ(processes.started.size(), 1U);
    auto expected = c.options;
    expected.push_back(c.commandFlag);
    EXPECT_EQ(processes.started[0], (ProgramLine{c.program, then(expected)}));
}

// In xtermUntrusted only the line break is replaced, by "?"; the shell characters stay, as the
// title is an argument of its own. In konsoleUntrusted ";" and "%" each become "_", so
// "web;Command=/bin/evil %d" is shown as "web_Command=/bin/evil _d".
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
    // Ties open() to the untitled form without spelling it out again. An empty invocation() would
    // fail here too, since it equals no program line.
    EXPECT_EQ(processes.started[0], invocation());
}

} // namespace
} // namespace ovramac
