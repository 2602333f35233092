#include "ovramac/PhoneDialogue.h"
#include "ovramac/TerminalLauncher.h"

#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/LoginShellCommandLookup.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/RelayHarness.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/ShellHome.h"
#include "fixtures/TempDir.h"
#include "fixtures/XvfbDisplay.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// A launch that started, or what it said instead.
::testing::AssertionResult started(const LaunchOutcome& outcome) {
    if (outcome) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << outcome.localSentence();
}

// A private tmux server for each test, in a home whose start-up files put the stub agent on PATH.
class TmuxLaunch : public ::testing::Test {
protected:
    ~TmuxLaunch() override { tmux({"kill-server"}); }

    ProgramLine server() const { return {"/usr/bin/tmux", {"-S", socketDir / "socket", "-f", "/dev/null"}}; }

    // What tmux prints for `arguments` on the test's server, byte for byte whatever the locale.
    std::string tmux(const std::vector<std::string>& arguments) const {
        auto line = server();
        line.arguments.insert(line.arguments.begin(), "-u");
        line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
        const auto result = BoundedRun::run(line, 10s);
        return result ? result->output : std::string();
    }
    std::vector<std::string> windows(const std::string& format) const {
        std::istringstream in(tmux({"list-windows", "-t", "=ovramac", "-F", format}));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The agent is found as a launch finds it: the shell's start-up files put it on PATH.
    LaunchOutcome launch(const std::string& shell, const std::string& folder, const std::string& prompt,
                         ProgramLine tmuxProgram = {}) {
        std::filesystem::create_directories(folder);
        const TmuxTerminalProgram terminal(shell, tmuxProgram.program.empty() ? server() : tmuxProgram);
        const LoginShellCommandLookup lookup{LoginShellCommand(shell), 20s};
        LaunchPlatform platform{fileSystem, processes, terminal, ToolFallbacks::none(), {}, lookup};
        const auto name = std::filesystem::path(folder).filename().string();
        return TerminalLauncher::launch({"claude", {"1", name, folder, "claude"}, prompt}, TerminalMode::tmux,
                                        platform);
    }
    bool agentRan() const {
        return eventually([&] { return std::filesystem::exists(home.recordFile()); }, 20s);
    }
    // Where a payload that ran would have left its file: a relative "touch" lands in the working
    // folder of whatever ran it, which may be the test's own or the tmux server's.
    std::vector<std::string> placesAPayloadLands(const std::string& folder) const {
        std::vector<std::string> places{home.path(), folder, socketDir.path(),
                                        std::filesystem::current_path()};
        const auto pid = tmux({"display-message", "-p", "#{pid}"});
        std::error_code ignored;
        if (!pid.empty()) {
            const auto serverFolder =
                std::filesystem::read_symlink("/proc/" + pid.substr(0, pid.find('\n')) + "/cwd", ignored);
            if (!serverFolder.empty()) places.push_back(serverFolder);
        }
        return places;
    }

    testing::ShellHome home;
    testing::TempDir socketDir;
    PosixFileSystem fileSystem;
    PosixProcessRunner processes;
};

struct InjectionCase {
    std::string label;
    std::string folderName;
    std::string prompt;
    friend void PrintTo(const InjectionCase& c, std::ostream* out) { *out << c.label; }
};

class TmuxInjection : public TmuxLaunch,
                      public ::testing::WithParamInterface<std::tuple<std::string, InjectionCase>> {};

// What the agent got, and the folder it ran in, are exactly the project's; the window carries the
// project's name; the user's shell stays in the window afterwards.
TEST_P(TmuxInjection, RunsTheAgentInTheFolderWithThePromptAndLeavesTheShell) {
    const auto& [shell, c] = GetParam();
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << shell << " is not installed";
    const auto folder = home / c.folderName;
    ASSERT_TRUE(started(launch(shell, folder, c.prompt)));
    ASSERT_TRUE(agentRan()) << "the stub agent never ran";
    // As the launcher hands it over: a prompt never begins with "-".
    EXPECT_EQ(testing::ShellHome::readAll(home.recordFile()),
              testing::agentRecord(folder, {TerminalLauncher::agentPrompt(c.prompt).text}));

    std::string shownName = c.folderName;
    for (auto& ch : shownName)
        if (static_cast<unsigned char>(ch) < 0x20) ch = '?';
    EXPECT_EQ(windows("#{window_name}"), std::vector<std::string>{shownName});
    // tmux ran the shell's argument vector itself, with no shell of its own in between.
    const auto started = windows("#{pane_start_command}");
    ASSERT_EQ(started.size(), 1U);
    EXPECT_TRUE(started[0].starts_with("\"" + shell + "\" -l -i -c ") ||
                started[0].starts_with(shell + " -l -i -c "))
        << started[0];
    const auto shellName = shell.substr(shell.rfind('/') + 1);
    EXPECT_TRUE(eventually(
        [&] { return windows("#{pane_current_command}") == std::vector<std::string>{shellName}; }, 20s))
        << windows("#{pane_current_command}")[0];
    const auto places = placesAPayloadLands(folder);
    EXPECT_EQ(places.size(), 5U) << "the tmux server's folder was not found";
    for (const auto& place : places)
        EXPECT_FALSE(std::filesystem::exists(place + "/pwned")) << place;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmuxInjection,
    ::testing::Combine(
        ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/bin/dash"),
        ::testing::Values(InjectionCase{"quotes", "it's a \"project\"", "don't say \"hi\" \\ 'twice'"},
                          InjectionCase{"expansions", "$(touch pwned) `touch pwned` $HOME",
                                        "$(touch pwned) `touch pwned` ${HOME} $1"},
                          InjectionCase{"tmuxFormats", "#(touch pwned) #{pane_id} ##",
                                        "#(touch pwned) #{session_name}"},
                          InjectionCase{"tmuxStyles", "#[fg=red] ##[bg=blue] x## #", "#[fg=red] ##["},
                          InjectionCase{"newlines", "two\nlines", "first line\nsecond; touch pwned"},
                          InjectionCase{"leadingDash", "-n -c x", "-e --help"},
                          InjectionCase{"trailingSemicolon", "ends in;", "ends in\\;"},
                          InjectionCase{"notUtf8", "caf\xe9 \xff", "r\xe9sum\xe9 \xc3("})),
    [](const auto& info) {
        const auto& shell = std::get<0>(info.param);
        return shell.substr(shell.rfind('/') + 1) + "_" + std::get<1>(info.param).label;
    });

TEST_F(TmuxLaunch, NothingItWasHandedRunsAsCode) {
    ASSERT_TRUE(
        started(launch("/bin/bash", home / "#(touch pwned) $(touch pwned)", "`touch pwned` #(touch pwned)")));
    ASSERT_TRUE(agentRan());
    EXPECT_TRUE(eventually(
        [&] { return windows("#{pane_current_command}") == std::vector<std::string>{"bash"}; }, 20s));
    const auto places = placesAPayloadLands(home / "#(touch pwned) $(touch pwned)");
    EXPECT_EQ(places.size(), 5U) << "the tmux server's folder was not found";
    for (const auto& place : places)
        EXPECT_FALSE(std::filesystem::exists(place + "/pwned")) << place;
}

TEST_F(TmuxLaunch, EachLaunchIsANewWindowOfTheOneSession) {
    ASSERT_TRUE(started(launch("/bin/bash", home / "web", "first")));
    ASSERT_TRUE(agentRan());
    std::filesystem::remove(home.recordFile());
    ASSERT_TRUE(started(launch("/bin/bash", home / "api", "second")));
    ASSERT_TRUE(agentRan());
    EXPECT_EQ(testing::ShellHome::readAll(home.recordFile()), testing::agentRecord(home / "api", {"second"}));
    EXPECT_EQ(tmux({"list-sessions", "-F", "#{session_name}"}), "ovramac\n");
    EXPECT_EQ(windows("#{window_name}"), (std::vector<std::string>{"web", "api"}));
}

TEST_F(TmuxLaunch, JoinsASessionSomeoneElseStarted) {
    tmux({"new-session", "-d", "-s", "ovramac", "-n", "mine"});
    tmux({"new-session", "-d", "-s", "ovramac2", "-n", "other"});
    ASSERT_TRUE(started(launch("/bin/bash", home / "web", "go")));
    ASSERT_TRUE(agentRan());
    EXPECT_EQ(windows("#{window_name}"), (std::vector<std::string>{"mine", "web"}));
}

// The refusal carries the system's words, or tmux's own.
TEST_F(TmuxLaunch, FailsWhenTmuxIsMissingOrRefuses) {
    const auto missing = launch("/bin/bash", home / "web", "go", {home / "no-tmux", {}});
    EXPECT_EQ(missing.kind, LaunchOutcome::Kind::tmuxRefused);
    EXPECT_EQ(missing.reason, home / "no-tmux" + ": No such file or directory");
    // Said as a missing program, not in the system's words.
    EXPECT_EQ(missing.missingProgram, "no-tmux");
    EXPECT_EQ(PhoneDialogue::spokenFor(missing), "no-tmux isn\u2019t installed on your Mac.");
    // A server socket that cannot be made: a folder that is a file.
    std::ofstream(home / "file") << "";
    const auto refused =
        launch("/bin/bash", home / "web", "go", {"/usr/bin/tmux", {"-S", home / "file/socket"}});
    EXPECT_EQ(refused.kind, LaunchOutcome::Kind::tmuxRefused);
    EXPECT_NE(refused.reason.find(home / "file/socket"), std::string::npos) << refused.reason;
    EXPECT_FALSE(std::filesystem::exists(home.recordFile()));
}

// tmux refuses a command larger than about 16 KB; the prompt is cut only at 32 KiB. The line then
// reaches the pane's shell as a file of the user's own, which that shell removes.
TEST_F(TmuxLaunch, ALongPromptReachesTheAgentWhole) {
    std::string prompt;
    for (int i = 0; prompt.size() < 20 * 1024; ++i)
        prompt += "step " + std::to_string(i) + ": don't stop at \"$HOME\" or `x`;\n";
    prompt += "end";
    // The user's own cat and rm are not the ones that hand the line over.
    home.append(".bashrc", "alias cat='echo not cat'\nalias rm='echo not rm'\n");
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    testing::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", home / "run");
    const auto outcome = launch("/bin/bash", home / "web", prompt);
    ASSERT_TRUE(outcome) << outcome.localSentence();
    ASSERT_TRUE(agentRan()) << "the stub agent never ran";
    EXPECT_TRUE(testing::ShellHome::readAll(home.recordFile()) ==
                testing::agentRecord(home / "web", {prompt}))
        << testing::ShellHome::readAll(home.recordFile()).size() << " bytes recorded";
    EXPECT_TRUE(eventually([&] { return std::filesystem::is_empty(home / "run/ovramac-lines"); }, 20s))
        << "the line's file was left behind";
}

// Nothing starts for a tool the shell does not know; the window is never opened.
TEST_F(TmuxLaunch, AToolThatIsNotInstalledOpensNoWindow) {
    std::filesystem::create_directories(home / "web");
    const TmuxTerminalProgram terminal("/bin/bash", server());
    const LoginShellCommandLookup lookup{LoginShellCommand("/bin/bash"), 20s};
    LaunchPlatform platform{fileSystem, processes, terminal, ToolFallbacks::none(), {}, lookup};
    const auto outcome = TerminalLauncher::launch({"opencode", {"1", "web", home / "web", "opencode"}, "go"},
                                                  TerminalMode::tmux, platform);
    EXPECT_EQ(outcome.kind, LaunchOutcome::Kind::toolMissing);
    EXPECT_EQ(tmux({"list-sessions", "-F", "#{session_name}"}), "");
}

// The real app, told to open agents in tmux, opens a spoken launch there: on a tmux server of the
// test's own, through TMUX_TMPDIR, which the app's tmux runs inherit.
TEST(TmuxFromTheApp, ASpokenLaunchOpensAWindowInTheSessionWhenTheSettingSaysTmux) {
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready());
    testing::RelayHarness harness;
    const auto& home = harness.app.home;
    testing::ScopedEnvironment environment;
    environment.set("TMUX_TMPDIR", home / "tmux");
    environment.set("TMUX", std::nullopt);
    std::filesystem::create_directories(home / "tmux");
    std::filesystem::create_directories(home / ".config/Ovra");
    std::ofstream(home / ".config/Ovra/OvraMac.conf") << "[General]\nterminal=tmux\n";
    const ProgramLine server{"/usr/bin/tmux",
                             {"-S", home / ("tmux/tmux-" + std::to_string(::getuid()) + "/default")}};
    const auto tmux = [&](std::vector<std::string> arguments) {
        auto line = server;
        line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
        const auto result = BoundedRun::run(line, 10s);
        return result ? result->output : std::string();
    };

    ASSERT_TRUE(harness.startRelay());
    ASSERT_TRUE(harness.startApp());
    ASSERT_TRUE(harness.say("start claude in web and ask it to fix the tests"));
    EXPECT_EQ(harness.awaitRecord(), (std::vector<std::string>{home / "web", "claude", "fix the tests"}));
    EXPECT_EQ(tmux({"list-windows", "-t", "=ovramac", "-F", "#{window_name} #{pane_current_path}"}),
              "web " + home / "web" + "\n");
    EXPECT_TRUE(harness.relayPrinted("tell (Mac): Started Claude Code in web on your Mac."))
        << harness.relayOutput();
    tmux({"kill-server"});
}

class TerminalChoiceFromTheCommandLine : public ::testing::TestWithParam<bool> {};

// The terminal the user chose travels with a launch from the command line, whether a running
// instance opens it or the command line itself: with a display, "tmux" still means tmux.
TEST_P(TerminalChoiceFromTheCommandLine, OpensTheLaunchWhereTheStoredChoiceSays) {
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready());
    testing::HeadlessInstance instance;
    const auto& home = instance.app.home;
    std::filesystem::create_directories(home / "web");
    instance.app.installAgent("claude");
    PosixFileSystem fileSystem;
    ASSERT_TRUE(ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "claude"}},
                                   fileSystem, false));
    const auto withDisplay = "DISPLAY=" + display.name();
    if (GetParam()) {
        ASSERT_TRUE(instance.start({}, withDisplay)) << instance.errors();
    }

    const auto chosen = instance.run({"set", "terminal", "tmux"}, withDisplay);
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    const auto launched = instance.run({"launch", "web"}, withDisplay);
    ASSERT_EQ(launched.status, 0) << launched.err;
    EXPECT_EQ(launched.out, "Started Claude Code in web\n");

    const ProgramLine server{"/usr/bin/tmux",
                             {"-S", home / ("tmux/tmux-" + std::to_string(::getuid()) + "/default"),
                              "list-windows", "-t", "=ovramac", "-F", "#{window_name}"}};
    const auto windows = BoundedRun::run(server, 10s);
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(windows->output, "web\n");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnInstance, TerminalChoiceFromTheCommandLine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Running" : "NoneRunning"; });

class LongPromptFromTheCommandLine : public ::testing::TestWithParam<bool> {};

// The real binary, told to open agents in tmux, hands a 20 KB instruction to the agent whole, by
// itself and through a running instance: more than tmux takes in one command.
TEST_P(LongPromptFromTheCommandLine, ReachesTheAgentWhole) {
    testing::HeadlessInstance instance;
    const auto& home = instance.app.home;
    std::filesystem::create_directories(home / "web");
    std::filesystem::create_directories(home / ".local/bin");
    // A stub agent that records its folder and arguments, in a folder the app looks in that the
    // shell's PATH lacks (no ~/.profile adds it): the launch line adds it.
    std::ofstream(home / ".local/bin/claude")
        << "#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > "
           "\"$HOME/record.part\" && mv \"$HOME/record.part\" \"$HOME/record\"\n";
    std::filesystem::permissions(home / ".local/bin/claude", std::filesystem::perms::owner_all);
    PosixFileSystem fileSystem;
    ASSERT_TRUE(ProjectsFile::save(home / ".ovra/mac-projects.json", {{"1", "web", home / "web", "claude"}},
                                   fileSystem, false));
    ASSERT_EQ(instance.run({"set", "terminal", "tmux"}).status, 0);
    if (GetParam()) {
        ASSERT_TRUE(instance.start()) << instance.errors();
    }

    std::string prompt;
    for (int i = 0; prompt.size() < 20 * 1000; ++i)
        prompt += "step " + std::to_string(i) + ": keep 'quotes', \"$HOME\" and `ticks` as they are.\n";
    prompt += "done";
    const auto launched = instance.run({"launch", "web", "--", prompt});
    ASSERT_EQ(launched.status, 0) << launched.err;
    EXPECT_EQ(launched.out, "Started Claude Code in web\n");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "record"); }, 30s))
        << "the stub agent never ran";
    const auto record = testing::ShellHome::readAll(home / "record");
    EXPECT_TRUE(record == testing::agentRecord(home / "web", {prompt})) << record.size() << " bytes recorded";
    // The line's file is gone once the pane's shell has read it.
    EXPECT_TRUE(eventually([&] { return std::filesystem::is_empty(home / "run/ovramac-lines"); }, 20s));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnInstance, LongPromptFromTheCommandLine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Running" : "NoneRunning"; });

} // namespace
} // namespace ovramac
