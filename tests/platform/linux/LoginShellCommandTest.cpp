/*
 * Checks the command lines that LoginShellCommand builds for running a line in the user's login
 * shell, first as text and then in real shells. The form tests compare program and arguments for
 * each shell family, with and without an interactive shell that stays afterwards. The run tests
 * pass a launch command through only() and compare what the agent recorded with the folder and
 * prompt that were asked for.
 */
#include "ovramac/platform/linux/LoginShellCommand.h"

#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/linux/BoundedRun.h"

#include "fixtures/ShellHome.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

struct FormCase {
    std::string shell;
    ProgramLine expected;
};

class LoginShellForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(LoginShellForm, RunsTheLineAsAnArgumentThenAnInteractiveShell) {
    // The line travels as an argument, never pasted into the script, so its quotes need no further
    // escaping.
    EXPECT_EQ(LoginShellCommand(GetParam().shell).thenInteractive("cd '/p' && claude"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, LoginShellForm,
    ::testing::Values(
        FormCase{"/bin/bash",
                 {"/bin/bash",
                  {"-l", "-i", "-c", "eval \"$1\"\nexec '/bin/bash' -i", "/bin/bash", "cd '/p' && claude"}}},
        FormCase{
            "/usr/bin/zsh",
            {"/usr/bin/zsh",
             {"-l", "-i", "-c", "eval \"$1\"\nexec '/usr/bin/zsh' -i", "/usr/bin/zsh", "cd '/p' && claude"}}},
        FormCase{"/bin/dash",
                 {"/bin/dash",
                  {"-l", "-i", "-c", "eval \"$1\"\nexec '/bin/dash' -i", "/bin/dash", "cd '/p' && claude"}}},
        FormCase{"",
                 {"/bin/sh",
                  {"-l", "-i", "-c", "eval \"$1\"\nexec '/bin/sh' -i", "/bin/sh", "cd '/p' && claude"}}},
        // Fish cannot read the line: sh runs it with fish's environment, fish stays.
        FormCase{"/usr/bin/fish",
                 {"/usr/bin/fish",
                  {"-l", "-i", "-c",
                   "function __ovramac_interrupted --on-signal SIGINT\nend\n/bin/sh -c $argv[1]\nexec "
                   "'/usr/bin/fish' -i",
                   "cd '/p' && claude"}}},
        FormCase{"/opt/it's\\fish/fish",
                 {"/opt/it's\\fish/fish",
                  {"-l", "-i", "-c",
                   "function __ovramac_interrupted --on-signal SIGINT\nend\n/bin/sh -c $argv[1]\nexec "
                   "'/opt/it\\'s\\\\fish/fish' -i",
                   "cd '/p' && claude"}}},
        // Another syntax: a login sh runs the line, the user's shell is what stays.
        FormCase{"/bin/tcsh",
                 {"/bin/sh",
                  {"-l", "-i", "-c", "eval \"$1\"\nexec '/bin/tcsh' -i", "/bin/sh", "cd '/p' && claude"}}}),
    [](const auto& info) {
        // GoogleTest allows no slashes or quotes in test names, so just letters and digits are
        // kept: "/bin/bash" gives "binbash". An empty shell would give an empty name, hence
        // "none".
        std::string name;
        for (const char c : info.param.shell.empty() ? std::string("none") : info.param.shell)
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
        return name;
    });

TEST(LoginShellCommand, TheLineAloneEndsWithIt) {
    EXPECT_EQ(LoginShellCommand("/bin/bash").only("true"),
              (ProgramLine{"/bin/bash", {"-l", "-i", "-c", "eval \"$1\"", "/bin/bash", "true"}}));
    // Without a shell that stays, the fish form needs neither the SIGINT function nor the exec.
    EXPECT_EQ(LoginShellCommand("/usr/bin/fish").only("true"),
              (ProgramLine{"/usr/bin/fish", {"-l", "-i", "-c", "/bin/sh -c $argv[1]", "true"}}));
}

TEST(LoginShellCommand, TheUsersShellIsOneThatTakesLogins) {
    const auto shell = LoginShellCommand::userShell();
    EXPECT_TRUE(shell.starts_with('/')) << shell;
    EXPECT_EQ(::access(shell.c_str(), X_OK), 0) << shell;
    // These two exist and can be executed, so the access check above would let them through, but
    // they end a login at once.
    EXPECT_FALSE(shell.ends_with("/nologin") || shell.ends_with("/false")) << shell;
}

// Real shells, in a home whose start-up files alone put the agent on PATH: the agent runs in the
// project folder with the prompt, whatever the folder and prompt hold.
class LoginShellRun : public ::testing::TestWithParam<std::string> {};

TEST_P(LoginShellRun, FindsTheAgentThatOnlyTheStartUpFilesPutOnPath) {
    const auto& shell = GetParam();
    // A shell that is missing on this machine is skipped, not counted as a failure.
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << shell << " is not installed";
    testing::ShellHome home;
    // Quotes, a variable, backticks and a word like an option: each would change the folder if a
    // shell expanded or split it.
    const auto folder = home / "it's a \"project\" $HOME `id` -x";
    std::filesystem::create_directories(folder);
    // Adds a newline, a backslash, history expansion (!!) and a printf format to the quoting
    // traps.
    const std::string prompt = "fix the tests; don't `rm` anything \\ $(id) !! %s\nthen say \"done\"";
    const LaunchRequest request{"claude", {"1", "project", folder, "claude"}, prompt};

    // Uses only(), as thenInteractive() would leave a shell waiting for input; the limit of 20
    // seconds bounds start-up files that hang.
    const auto result = BoundedRun::run(
        LoginShellCommand(shell).only(TerminalLauncher::command(request, ToolFallbacks::none())), 20s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitStatus, 0);
    // If the agent never ran there is no record; the empty text then fails the comparison and
    // shows what was expected.
    EXPECT_EQ(std::filesystem::exists(home.recordFile()) ? testing::ShellHome::readAll(home.recordFile())
                                                         : "",
              testing::agentRecord(folder, {prompt}));
}

// The part after the last slash names the test: "/usr/bin/zsh" gives "zsh". These parts must
// differ, since GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Shells, LoginShellRun,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/bin/dash",
                                           "/bin/sh"),
                         [](const auto& info) { return info.param.substr(info.param.rfind('/') + 1); });

} // namespace
} // namespace ovramac
