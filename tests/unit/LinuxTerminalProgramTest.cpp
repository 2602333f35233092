/*
 * Checks which terminal program is picked for a command line and how the command is handed to it.
 * The tests put scripts and links into a directory that stands for the root, then compare the
 * whole result, path and arguments. The expected paths are written without that directory, because
 * the file system given to the code under test is rooted there.
 */
#include "ovramac/platform/LinuxTerminalProgram.h"

#include "RootedFileSystem.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::RootedFileSystem;
using testing::TempDir;

const std::string line = "cd '/srv/web' && claude 'fix it'";
// The exec replaces the first shell with an interactive one when the command ends, so the window
// stays open for the user.
const std::string script = line + "\nexec '/bin/zsh' -i";

class LinuxTerminalProgramTest : public ::testing::Test {
protected:
    void program(const std::string& path) {
        const auto full = root.path() + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full) << "#!/bin/sh\n";
        ::chmod(full.c_str(), 0755);
    }
    // Makes from a link that leads to to. The root goes in front of both, so the link ends at the
    // test's file and not at the machine's own.
    void link(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(std::filesystem::path(root.path() + from).parent_path());
        std::filesystem::create_symlink(root.path() + to, root.path() + from);
    }
    std::optional<ProgramLine> invocation() {
        return LinuxTerminalProgram(fileSystem, "/bin/zsh").invocation(line);
    }

    TempDir root;
    // Must stay below root: members are initialised in order of declaration, and this one reads
    // root's path.
    RootedFileSystem fileSystem{root.path()};
};

TEST_F(LinuxTerminalProgramTest, NoTerminalGivesNothing) {
    EXPECT_EQ(invocation(), std::nullopt);
}

TEST_F(LinuxTerminalProgramTest, ResolvesTheSystemsChoiceAndUsesItsOwnForm) {
    program("/usr/bin/lxterm");
    link("/etc/alternatives/x-terminal-emulator", "/usr/bin/lxterm");
    link("/usr/bin/x-terminal-emulator", "/etc/alternatives/x-terminal-emulator");
    // Installed as well, yet not expected: the system's link wins over a known terminal.
    program("/usr/bin/gnome-terminal");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/lxterm",
                                         {"-fa", "Monospace", "-fs", "11", "-e", "/bin/zsh", "-c", script}}));
}

TEST_F(LinuxTerminalProgramTest, GnomeTerminalTakesTheCommandAfterADoubleDash) {
    program("/usr/bin/gnome-terminal");
    program("/usr/bin/xterm");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/gnome-terminal", {"--", "/bin/zsh", "-c", script}}));
}

TEST_F(LinuxTerminalProgramTest, TheGnomeWrapperTakesOneString) {
    program("/usr/bin/gnome-terminal.wrapper");
    link("/usr/bin/x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper");
    // The shell, -c and the script are joined into the one argument after -e. A quote inside the
    // script becomes '\'' (close, escaped quote, reopen), so '/srv/web' turns into
    // '\''/srv/web'\''.
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/gnome-terminal.wrapper",
                                         {"-e", "'/bin/zsh' -c 'cd '\\''/srv/web'\\'' && claude '\\''fix "
                                                "it'\\''\nexec '\\''/bin/zsh'\\'' -i'"}}));
}

TEST_F(LinuxTerminalProgramTest, XfceTakesTheRestAfterX) {
    program("/usr/bin/xfce4-terminal");
    EXPECT_EQ(invocation(), (ProgramLine{"/usr/bin/xfce4-terminal", {"-x", "/bin/zsh", "-c", script}}));
}

TEST_F(LinuxTerminalProgramTest, FallsBackToPlainShellWithoutAUserShell) {
    program("/usr/bin/konsole");
    // An empty shell must change both places that name it, the program that is run and the closing
    // exec, so the shared script with its zsh does not fit here.
    const auto result = LinuxTerminalProgram(fileSystem, "").invocation(line);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->arguments,
              (std::vector<std::string>{"-e", "/bin/sh", "-c", line + "\nexec '/bin/sh' -i"}));
}

} // namespace
} // namespace ovramac
