#include "ovramac/TerminalLauncher.h"

#include "ovramac/platform/linux/LinuxTerminalProgram.h"
#include "ovramac/platform/linux/LoginShellCommandLookup.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/ProcessTable.h"
#include "fixtures/ShellHome.h"
#include "fixtures/TempDir.h"
#include "fixtures/XvfbDisplay.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ovramac {
namespace {

using testing::eventually;

// A real terminal window on a private X server runs the line in the user's shell, in a home whose
// start-up files alone put the stub agent on PATH; the stub records what it got.
class TerminalLaunchOnLinux : public ::testing::TestWithParam<std::string> {};

TEST_P(TerminalLaunchOnLinux, OpensATerminalThatRunsTheAgentInTheFolderWithThePrompt) {
    const auto& shell = GetParam();
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << shell << " is not installed";
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    testing::ShellHome home;

    const auto folder = home / "it's a \"project\" $HOME";
    std::filesystem::create_directories(folder);
    const std::string prompt = "fix the tests; don't `rm` anything \\ $(id)";

    PosixFileSystem fileSystem;
    PosixProcessRunner processes;
    const LinuxTerminalProgram terminal(fileSystem, shell);
    ASSERT_TRUE(terminal.invocation("true").has_value()) << "no terminal emulator installed";
    // Only the shell's start-up files know where the agent is: the shell is asked.
    const LoginShellCommandLookup lookup{LoginShellCommand(shell), std::chrono::seconds(20)};
    LaunchPlatform platform{fileSystem, processes, terminal, ToolFallbacks::none(), {}, lookup};

    const LaunchRequest request{"claude", {"1", "project", folder, "claude"}, "  " + prompt + "\n"};
    const auto outcome = TerminalLauncher::launch(request, TerminalMode::window, platform);
    ASSERT_TRUE(outcome) << outcome.localSentence();
    ASSERT_TRUE(eventually([&] { return fileSystem.exists(home.recordFile()); }, std::chrono::seconds(20)))
        << "the stub agent never ran";
    EXPECT_EQ(testing::ShellHome::readAll(home.recordFile()), testing::agentRecord(folder, {prompt}));
    // The window says what runs in it. Fish titles its windows itself once it prompts.
    if (shell != "/usr/bin/fish") {
        EXPECT_TRUE(eventually(
            [&] {
                return !processes
                            .readOutput({"/usr/bin/xdotool",
                                         {"search", "--name", "^OvraMac: project - Claude Code$"}})
                            .value_or("")
                            .empty();
            },
            std::chrono::seconds(20)))
            << "no window titled after the project and the tool";
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalLaunchOnLinux,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"),
                         [](const auto& info) { return info.param.substr(info.param.rfind('/') + 1); });

} // namespace
} // namespace ovramac
