#include "ovramac/platform/linux/TmuxAgentWindows.h"

#include "ovramac/FollowedAgents.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/ChoosingTerminalProgram.h"
#include "ovramac/platform/linux/PaneProcesses.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/ShellHome.h"
#include "fixtures/TempDir.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private tmux server for each test, with the session launches go into.
class TmuxAgents : public ::testing::Test {
protected:
    ~TmuxAgents() override { tmux({"kill-server"}); }

    ProgramLine server() const { return {"/usr/bin/tmux", {"-S", dir / "socket", "-f", "/dev/null"}}; }

    std::optional<BoundedRun::Result> run(const std::vector<std::string>& arguments) const {
        auto line = server();
        line.arguments.insert(line.arguments.begin(), "-u");
        line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
        return BoundedRun::run(line, 20s);
    }
    // What tmux prints for `arguments` on the test's server.
    std::string tmux(const std::vector<std::string>& arguments) const {
        const auto result = run(arguments);
        return result ? result->output : std::string();
    }
    std::vector<std::string> lines(const std::vector<std::string>& arguments) const {
        std::istringstream in(tmux(arguments));
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }
    bool succeeds(const std::vector<std::string>& arguments) const {
        const auto result = run(arguments);
        return result && result->exitStatus == 0;
    }
    // A window of the session running `script` in sh, with the test's folder as $0; its pane's id.
    std::string window(const std::string& script) {
        std::vector<std::string> arguments{"new-window", "-d", "-t", "=ovramac:"};
        if (!succeeds({"has-session", "-t", "=ovramac"}))
            arguments = {"new-session", "-d", "-s", "ovramac", "-x", "200", "-y", "50"};
        arguments.insert(arguments.end(),
                         {"-P", "-F", "#{pane_id}", "--", "/bin/sh", "-c", script, dir.path()});
        const auto id = lines(arguments);
        return id.empty() ? std::string() : id[0];
    }
    // Opens a followed launch as the app does.
    TerminalOpenResult launch(const AgentLabels& labels, const std::string& commandLine = "sleep 600",
                              const std::string& shell = "/bin/sh") {
        const TmuxTerminalProgram terminal(shell, server());
        testing::RecordingProcessRunner processes;
        return terminal.open(
            {labels.projectName, dir.path(), commandLine, TerminalMode::tmux, "Claude Code", labels},
            processes);
    }
    std::optional<ListedPane> listed(const std::string& paneId) const {
        for (const auto& pane : agents.list().panes)
            if (pane.paneId == paneId) return pane;
        return std::nullopt;
    }
    // The followed agent of a launch that opened, as the follower sees it now: its pane listed
    // and its process looked at (`known` is kept from one look to the next).
    std::optional<AgentWindow> followed(const TerminalOpenResult& opened, const AgentLabels& given) {
        const auto joined = FollowedAgents::joined(
            {{given, opened.windowId, opened.paneId, opened.panePid, true}}, agents.list().panes);
        if (joined.empty()) return std::nullopt;
        auto window = joined[0];
        const auto process = agents.process(window, known ? &*known : nullptr);
        FollowedAgents::apply(window, process, static_cast<std::int64_t>(std::time(nullptr)));
        known = process;
        lastProcess = process;
        return window;
    }

    testing::TempDir dir;
    TmuxAgentWindows agents{server()};
    std::optional<AgentProcess> known;
    AgentProcess lastProcess;
};

AgentLabels labels(std::string name, std::string tool = "claude") {
    return {name, "/srv/" + name, std::move(tool), 1'800'000'000, "00112233445566778899aabbccddeeff"};
}

struct TypedCase {
    std::string label;
    std::string text;
    // What the pane's program reads: the same, with control characters as spaces.
    std::string arrives;
    friend void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.label; }
};

class TypedText : public TmuxAgents, public ::testing::WithParamInterface<TypedCase> {};

// The text reaches the pane's program as the keys it holds, none of them read by tmux or a shell.
TEST_P(TypedText, ArrivesLiterallyAsOneLine) {
    const auto& c = GetParam();
    const auto received = dir / "received";
    const auto id =
        window("IFS= read -r line; printf '%s' \"$line\" > \"$0/part\"; mv \"$0/part\" \"$0/received\"; "
               "sleep 600");
    // Keys that come before the program reads wait in the terminal for it.
    ASSERT_FALSE(id.empty());
    const auto typed = agents.typeLine(id, c.text);
    ASSERT_TRUE(typed) << typed.error;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(received); }, 20s));
    EXPECT_EQ(readAll(received), c.arrives);
    for (const auto& place : {dir.path(), std::filesystem::current_path().string()})
        EXPECT_FALSE(std::filesystem::exists(place + "/pwned")) << place;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedText,
    ::testing::Values(
        TypedCase{"quotes", "it's \"quoted\" 'twice' \\", "it's \"quoted\" 'twice' \\"},
        TypedCase{"semicolon", ";", ";"}, TypedCase{"endsInSemicolon", "x;", "x;"},
        TypedCase{"escapedSemicolon", "\\;", "\\;"}, TypedCase{"semicolons", "a ; b;c", "a ; b;c"},
        TypedCase{"commandSubstitution", "$(touch pwned) `touch pwned`", "$(touch pwned) `touch pwned`"},
        TypedCase{"tmuxCommand", "#(touch pwned)", "#(touch pwned)"},
        TypedCase{"tmuxFormat", "#{session_name} ##", "#{session_name} ##"},
        TypedCase{"braces", "{ } {}", "{ } {}"}, TypedCase{"keyNameCtrlC", "C-c", "C-c"},
        TypedCase{"keyNameEnter", "Enter", "Enter"}, TypedCase{"option", "-n", "-n"},
        TypedCase{"doubleDash", "-- -t @0", "-- -t @0"}, TypedCase{"newline", "two\nlines", "two lines"},
        TypedCase{"controlCharacters", "tab\there\x1b[31m\x7f", "tab here [31m "},
        TypedCase{"nonAscii", "caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
        TypedCase{"empty", "", ""}),
    [](const auto& info) { return info.param.label; });

struct LabelCase {
    std::string label;
    std::string name;
    friend void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.label; }
};

class HostileNames : public TmuxAgents, public ::testing::WithParamInterface<LabelCase> {};

// Whatever a project is called, a followed launch opens one pane that lists with the ids it was
// opened with, and nothing in the name is run.
TEST_P(HostileNames, OpenAPaneThatListsWithItsIds) {
    const auto given = labels(GetParam().name);
    const auto opened = launch(given);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(TmuxCommand::isWindowId(opened.windowId)) << opened.windowId;
    ASSERT_TRUE(TmuxCommand::isPaneId(opened.paneId)) << opened.paneId;
    const auto listing = agents.list();
    EXPECT_EQ(listing.error, "");
    ASSERT_EQ(listing.panes.size(), 1U);
    const auto& pane = listing.panes[0];
    EXPECT_EQ(pane.paneId, opened.paneId);
    EXPECT_EQ(pane.windowId, opened.windowId);
    EXPECT_EQ(pane.panePid, opened.panePid);
    EXPECT_FALSE(pane.dead);
    EXPECT_FALSE(pane.sharesKeys);
    EXPECT_GT(pane.lastOutputAt, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames,
                         ::testing::Values(LabelCase{"tab", "a\tb"}, LabelCase{"newline", "two\nlines"},
                                           LabelCase{"semicolons", "x; kill-server;"},
                                           LabelCase{"formats", "#{session_name} #(touch pwned) ##"},
                                           LabelCase{"braces", "{} { }"}, LabelCase{"spaces", " a  b "},
                                           LabelCase{"percent", "100% %41 %"},
                                           LabelCase{"nonAscii", "caf\xc3\xa9 \xe2\x9c\x93"},
                                           LabelCase{"notUtf8", "r\xe9sum\xe9 \xff"},
                                           LabelCase{"quotes", "it's \"x\" \\"}, LabelCase{"empty", ""}),
                         [](const auto& info) { return info.param.label; });

// A listing line is a pane only in the listing's own form.
TEST(TmuxPaneListing, TakesOnlyLinesOfItsOwnForm) {
    const auto pane = TmuxAgentWindows::parsedPane("%4 @3 1234 1 1800000100 1800000050 1 /dev/pts/7");
    ASSERT_TRUE(pane);
    EXPECT_EQ(*pane, (ListedPane{"%4", "@3", 1234, "/dev/pts/7", true, 1'800'000'100, 1'800'000'050, true}));
    // Dead, its exit status not in yet: the time of death is its last output.
    EXPECT_EQ(TmuxAgentWindows::parsedPane("%4 @3 1234 1 0 1800000050 0 /dev/pts/7")->deadAt, 1'800'000'050);
    const auto alive = TmuxAgentWindows::parsedPane("%4 @3 1234 0  1800000050 0 /dev/pts/7");
    ASSERT_TRUE(alive);
    EXPECT_FALSE(alive->dead);
    EXPECT_EQ(alive->deadAt, std::nullopt);
    for (const std::string bad :
         {"", "@3 %4 1234 0  1 0 /dev/pts/7", "%4 @3 x 0  1 0 /dev/pts/7", "%4 @3 1234 0  1 0",
          "%4 @3 1234 0  1 0 /dev/pts/7 extra", "%4;x @3 1 0  1 0 t"})
        EXPECT_EQ(TmuxAgentWindows::parsedPane(bad), std::nullopt) << bad;
}

// A window shown by several grouped sessions is one pane.
TEST_F(TmuxAgents, ListsAPaneOfGroupedSessionsOnce) {
    const auto a = launch(labels("a"));
    const auto b = launch(labels("b", "codex"));
    ASSERT_TRUE(a && b);
    tmux({"new-session", "-d", "-t", "=ovramac", "-s", "second"});
    tmux({"new-session", "-d", "-t", "=ovramac", "-s", "third"});
    ASSERT_EQ(lines({"list-windows", "-a"}).size(), 6U);
    const auto listing = agents.list();
    ASSERT_EQ(listing.panes.size(), 2U);
    EXPECT_EQ(listing.panes[0].paneId, a.paneId);
    EXPECT_EQ(listing.panes[1].paneId, b.paneId);
}

// No server is no panes, not a failure; a tmux that cannot run is one.
TEST_F(TmuxAgents, NoServerIsAnEmptyListing) {
    const auto none = agents.list();
    EXPECT_TRUE(none.panes.empty());
    EXPECT_EQ(none.error, "");
    ASSERT_TRUE(launch(labels("web")));
    tmux({"kill-server"});
    ASSERT_TRUE(eventually([&] { return !succeeds({"list-sessions"}); }, 20s));
    const auto afterwards = agents.list();
    EXPECT_TRUE(afterwards.panes.empty());
    EXPECT_EQ(afterwards.error, "");

    const TmuxAgentWindows missing({dir / "no-tmux", {}});
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_NE(missing.list().error, "");
    EXPECT_TRUE(agents.isAvailable());
}

struct FinishCase {
    std::string label;
    std::string commandLine;
    friend void PrintTo(const FinishCase& c, std::ostream* out) { *out << c.label; }
};

class FinishedLaunch : public TmuxAgents, public ::testing::WithParamInterface<FinishCase> {};

// Once the agent's line ends its pane stays, with what it printed and when it ended, and no shell
// runs in it.
TEST_P(FinishedLaunch, LeavesTheOutputAndNoShell) {
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    // The agent waits until its pane is set up, as any real one takes longer than that to start.
    const auto opened = launch(labels("web"), "while [ ! -e " + shellQuoted(dir / "go") +
                                                  " ]; do sleep 0.05; done; " + GetParam().commandLine);
    std::ofstream(dir / "go").flush();
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually([&] { return listed(opened.paneId) && listed(opened.paneId)->dead; }, 20s))
        << tmux({"capture-pane", "-p", "-t", opened.paneId});
    // tmux says when it ended once the exit status is in, which may come after the pane is dead.
    std::string shown;
    EXPECT_TRUE(eventually(
        [&] {
            return (shown = agents.shownText(opened.paneId).value_or("")).find("ended at") !=
                   std::string::npos;
        },
        20s));
    const auto finished = *listed(opened.paneId)->deadAt;
    EXPECT_GE(finished, before);
    EXPECT_LE(finished, static_cast<std::int64_t>(std::time(nullptr)));
    EXPECT_NE(shown.find("done"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Claude Code ended at "), std::string::npos) << shown;
    EXPECT_EQ(tmux({"display-message", "-p", "-t", opened.paneId, "#{pane_dead}"}), "1\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, FinishedLaunch,
                         ::testing::Values(FinishCase{"short", "printf 'done\\n'"},
                                           FinishCase{"endsInComment", "printf 'done\\n' # the end"},
                                           // Too long for tmux's arguments: it reaches the pane as a file.
                                           FinishCase{"long", "printf 'done\\n'; : " +
                                                                  std::string(6000, 'x') + " # the end"}),
                         [](const auto& info) { return info.param.label; });

class InterruptedLaunch : public TmuxAgents, public ::testing::WithParamInterface<std::string> {
protected:
    testing::ShellHome home;
};

// Stopping the agent is its end too, whatever shell ran it; no shell takes the pane after it.
TEST_P(InterruptedLaunch, EndsThePane) {
    const auto& shell = GetParam();
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << shell << " is not installed";
    // The agent says it runs, and runs on as the same process.
    const auto ready = dir / "ready";
    const auto given = labels("web");
    const auto opened =
        launch(given, "/bin/sh -c ': > \"$1\"; exec sleep 600' sh " + shellQuoted(ready), shell);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }, 20s));
    ASSERT_TRUE(eventually([&] { return followed(opened, given) && lastProcess.inFront; }, 20s));
    const auto sent = agents.interrupt(opened.paneId);
    ASSERT_TRUE(sent) << sent.error;
    ASSERT_TRUE(eventually([&] { return listed(opened.paneId) && listed(opened.paneId)->dead; }, 20s))
        << tmux({"capture-pane", "-p", "-t", opened.paneId});
    const auto window = followed(opened, given);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->phase, AgentWindow::Phase::finished);
}

INSTANTIATE_TEST_SUITE_P(Shells, InterruptedLaunch,
                         ::testing::Values("/bin/sh", "/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"),
                         [](const auto& info) { return info.param.substr(info.param.rfind('/') + 1); });

TEST_F(TmuxAgents, InterruptReachesThePanesProgram) {
    const auto id = window("trap 'echo interrupted > \"$0/part\"; mv \"$0/part\" \"$0/got\"; exit' INT; "
                           ": > \"$0/ready\"; while :; do sleep 1; done");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "ready"); }, 20s));
    const auto sent = agents.interrupt(id);
    ASSERT_TRUE(sent) << sent.error;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "got"); }, 20s));
    EXPECT_EQ(readAll(dir / "got"), "interrupted\n");
}

TEST_F(TmuxAgents, ShowsThePanesTextWithoutEscapes) {
    const auto id = window("printf 'first\\n\\033[31mred\\033[0m line\\n'; sleep 600");
    ASSERT_TRUE(
        eventually([&] { return agents.shownText(id).value_or("").find("line") != std::string::npos; }, 20s));
    const auto text = *agents.shownText(id);
    EXPECT_NE(text.find("first\nred line\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(agents.shownText("%999"), std::nullopt);
}

// Nothing that is not a pane's id is ever typed into, read or interrupted; nothing that is not a
// window's is attached to.
TEST_F(TmuxAgents, RefusesWhatIsNotAPaneOrWindowId) {
    const auto id = window("sleep 600");
    for (const std::string bad :
         {"", "%", "@0", "ovramac", "=ovramac:", "%1;kill-server", "-t", "%0 ", "%-1", "ovramac:0.0"}) {
        EXPECT_FALSE(agents.typeLine(bad, "x")) << bad;
        EXPECT_FALSE(agents.interrupt(bad)) << bad;
        EXPECT_FALSE(agents.openShell(bad, "/")) << bad;
        EXPECT_EQ(agents.shownText(bad), std::nullopt) << bad;
    }
    for (const std::string bad : {"", "@", "%0", "@1;kill-server", "@1 ", "@-1"})
        EXPECT_EQ(agents.attachLine(bad), std::nullopt) << bad;
    EXPECT_EQ(agents.attachLine("@999"), std::nullopt);
    EXPECT_FALSE(agents.typeLine("%999", "x"));
    EXPECT_EQ(lines({"list-panes", "-a", "-F", "#{pane_id}"}), std::vector<std::string>{id});
}

// An attach line run in a terminal (here a pty of script's): a client of its own session.
class Attachment {
public:
    Attachment(ProcessRunner& processes, const std::string& commandLine, const std::string& transcript)
        : m_child(
              processes.startOwned({"/bin/sh",
                                    {"-c", "exec /usr/bin/script -q -e -c \"$1\" \"$2\" > \"$2.shown\" 2>&1",
                                     "sh", commandLine, transcript}},
                                   StandardInput::heldOpenByUs)) {}
    ~Attachment() {
        if (m_child) m_child->terminate();
    }
    bool started() const { return m_child != nullptr; }

private:
    std::unique_ptr<ChildProcess> m_child;
};

std::string words(const ProgramLine& line) {
    std::string text = shellQuoted(line.program);
    for (const auto& argument : line.arguments)
        text += " " + shellQuoted(argument);
    return text;
}

// The sessions other than "ovramac", each with the window it shows.
std::vector<std::string> attachedViews(const std::vector<std::string>& sessions) {
    std::vector<std::string> views;
    for (const auto& line : sessions)
        if (!line.starts_with("ovramac ")) views.push_back(line.substr(line.find(' ') + 1));
    std::sort(views.begin(), views.end());
    return views;
}

TEST_F(TmuxAgents, TwoAttachmentsShowTheirOwnWindows) {
    testing::ScopedEnvironment environment;
    environment.set("TERM", "xterm");
    environment.set("SHELL", "/bin/sh");
    const auto a = launch(labels("a"));
    const auto b = launch(labels("b"));
    ASSERT_TRUE(a && b);
    const auto lineA = agents.attachLine(a.windowId);
    const auto lineB = agents.attachLine(b.windowId);
    ASSERT_TRUE(lineA && lineB);
    EXPECT_NE(*lineA, *lineB);

    PosixProcessRunner processes;
    std::vector<std::string> expected{a.windowId + " 1", b.windowId + " 1"};
    std::sort(expected.begin(), expected.end());
    const auto format =
        std::vector<std::string>{"list-sessions", "-F", "#{session_name} #{window_id} #{destroy-unattached}"};
    {
        Attachment first(processes, words(*lineA), dir / "a.typescript");
        Attachment second(processes, words(*lineB), dir / "b.typescript");
        ASSERT_TRUE(first.started() && second.started());
        EXPECT_TRUE(eventually([&] { return attachedViews(lines(format)) == expected; }, 20s))
            << tmux({"list-sessions"});
    }
    // Each view goes with its terminal; the agents stay.
    EXPECT_TRUE(eventually([&] { return attachedViews(lines(format)).empty(); }, 20s))
        << tmux({"list-sessions"});
    EXPECT_EQ(agents.list().panes.size(), 2U);
}

// Window mode while following: the agent runs in tmux and the terminal window attaches to it.
TEST_F(TmuxAgents, AFollowedWindowLaunchOpensTmuxThenATerminalAttachedToIt) {
    auto* window = new testing::RecordingTerminal;
    const ChoosingTerminalProgram terminal(
        std::unique_ptr<TerminalProgram>(window), std::make_unique<TmuxTerminalProgram>("/bin/sh", server()),
        [] { return true; }, agents);
    testing::RecordingProcessRunner processes;
    const auto given = labels("web");
    for (const auto mode : {TerminalMode::window, TerminalMode::automatic}) {
        const auto opened =
            terminal.open({"web", dir.path(), "sleep 600", mode, "Claude Code", given}, processes);
        ASSERT_TRUE(opened) << opened.reason;
        ASSERT_TRUE(listed(opened.paneId));
        EXPECT_EQ(listed(opened.paneId)->windowId, opened.windowId);
        ASSERT_FALSE(window->windows.empty());
        const auto shown = window->windows.back();
        EXPECT_EQ(shown.name, "web");
        EXPECT_EQ(shown.toolName, "Claude Code");
        EXPECT_EQ(shown.follow, std::nullopt);

        // What the terminal runs shows that window.
        testing::ScopedEnvironment environment;
        environment.set("TERM", "xterm");
        environment.set("SHELL", "/bin/sh");
        PosixProcessRunner real;
        Attachment attached(real, shown.commandLine, dir / "typescript");
        ASSERT_TRUE(attached.started());
        EXPECT_TRUE(eventually(
            [&] {
                return attachedViews(lines({"list-sessions", "-F", "#{session_name} #{window_id}"})) ==
                       std::vector<std::string>{opened.windowId};
            },
            20s))
            << tmux({"list-sessions"});
    }
    EXPECT_EQ(window->windows.size(), 2U);
    EXPECT_TRUE(processes.started.empty());
}

TEST_F(TmuxAgents, AFollowedLaunchInTmuxModeOpensNoTerminal) {
    auto* window = new testing::RecordingTerminal;
    const ChoosingTerminalProgram terminal(
        std::unique_ptr<TerminalProgram>(window), std::make_unique<TmuxTerminalProgram>("/bin/sh", server()),
        [] { return true; }, agents);
    testing::RecordingProcessRunner processes;
    const auto opened = terminal.open(
        {"web", dir.path(), "sleep 600", TerminalMode::tmux, "Claude Code", labels("web")}, processes);
    ASSERT_TRUE(opened) << opened.reason;
    EXPECT_TRUE(listed(opened.paneId));
    EXPECT_TRUE(window->windows.empty());
}

// Whatever holds a secret in its argument vector now, among all processes.
bool inAnyArguments(const std::string& secret) {
    for (const auto& process : testing::processTable())
        if (readAll("/proc/" + std::to_string(process.pid) + "/cmdline").find(secret) != std::string::npos)
            return true;
    return false;
}

// A followed launch's private environment reaches its agent through the line's file, never as an
// argument of tmux, of the pane's shell or of the agent; the file goes once the line has read it.
TEST_F(TmuxAgents, APrivateEnvironmentReachesTheAgentInNoArgument) {
    testing::ScopedEnvironment environment;
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    environment.set("XDG_RUNTIME_DIR", dir / "run");
    // tmux as the launch runs it, its arguments noted.
    {
        std::ofstream wrapper(dir / "tmux");
        wrapper << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.arguments\"\nexec /usr/bin/tmux \"$@\"\n";
    }
    std::filesystem::permissions(dir / "tmux", std::filesystem::perms::owner_all);
    auto noted = server();
    noted.program = dir / "tmux";
    const TmuxTerminalProgram terminal("/bin/sh", noted);
    const std::string secret = "5ec2e7" + std::to_string(::getpid()) + "feedface";
    testing::RecordingProcessRunner processes;
    const auto opened =
        terminal.open({"web",
                       dir.path(),
                       "printf '%s|%s' \"$OVRAMAC_TEST_SECRET\" \"$OVRAMAC_TEST_PLAIN\" > got; sleep 600",
                       TerminalMode::tmux,
                       "Claude Code",
                       labels("web"),
                       {{"OVRAMAC_TEST_SECRET", secret}, {"OVRAMAC_TEST_PLAIN", "it's a \"value\""}}},
                      processes);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "got"); }, 20s));
    ASSERT_TRUE(eventually([&] { return readAll(dir / "got").find('|') != std::string::npos; }, 20s));
    EXPECT_EQ(readAll(dir / "got"), secret + "|it's a \"value\"");
    EXPECT_FALSE(inAnyArguments(secret));
    // The program that reads the file runs before the launch's token is exported: the first one
    // started with the token, the agent, is never taken to be that reader.
    const auto shellLine = readAll("/proc/" + std::to_string(opened.panePid) + "/cmdline");
    const auto read = shellLine.find("/bin/cat");
    ASSERT_NE(read, std::string::npos);
    EXPECT_LT(read, shellLine.find(std::string(PaneProcesses::tokenVariable) + "="));
    EXPECT_EQ(readAll(dir / "tmux.arguments").find(secret), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "run/ovramac-lines"));
}

// When tmux refuses, that is the outcome, and no terminal window opens onto nothing.
TEST_F(TmuxAgents, AFollowedWindowLaunchThatTmuxRefusesOpensNoTerminal) {
    auto* window = new testing::RecordingTerminal;
    const TmuxAgentWindows missingAgents({dir / "no-tmux", {}});
    const ChoosingTerminalProgram terminal(
        std::unique_ptr<TerminalProgram>(window),
        std::make_unique<TmuxTerminalProgram>("/bin/sh", ProgramLine{dir / "no-tmux", {}}),
        [] { return true; }, missingAgents);
    testing::RecordingProcessRunner processes;
    const auto opened = terminal.open(
        {"web", dir.path(), "sleep 600", TerminalMode::window, "Claude Code", labels("web")}, processes);
    EXPECT_EQ(opened.kind, TerminalOpenResult::Kind::tmuxRefused);
    EXPECT_NE(opened.reason, "");
    EXPECT_TRUE(window->windows.empty());
}

} // namespace
} // namespace ovramac

namespace ovramac {
namespace {

// Between listings the system tells what a listing would: the pane's shell runs the agent while
// it runs and nothing once it ended, its terminal was written to when the agent printed, and a
// closed window's shell is gone.
TEST_F(TmuxAgents, PaneSignsFollowTheAgentWithoutTmux) {
    // An external command, as every agent is: a builtin would start no process.
    const auto given = labels("web");
    const auto opened = launch(given, "printf 'started\\n'; head -n 1 >/dev/null; sleep 600");
    ASSERT_TRUE(opened) << opened.reason;
    std::optional<AgentWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = followed(opened, given)) && window->panePid > 1; }, 20s));
    std::optional<PaneSigns> signs;
    ASSERT_TRUE(eventually([&] { return (signs = agents.signs(*window)) && signs->busy; }, 20s));
    EXPECT_FALSE(signs->gone);
    ASSERT_TRUE(signs->writtenAt);
    EXPECT_LE(std::abs(*signs->writtenAt - window->lastOutputAt), 8);

    ASSERT_TRUE(succeeds({"kill-window", "-t", opened.windowId}));
    EXPECT_TRUE(eventually([&] { return (signs = agents.signs(*window)) && signs->gone; }, 20s));
}

// What tmux says of the pane is not taken on trust: another user's process or a terminal that is
// not a pseudo-terminal is not looked at.
TEST_F(TmuxAgents, PaneSignsLookOnlyAtThisUsersPane) {
    AgentWindow window;
    window.panePid = 1; // init, never a pane's shell
    EXPECT_EQ(agents.signs(window), std::nullopt);
    window.panePid = ::getpid();
    window.paneTty = "/etc/passwd";
    const auto signs = agents.signs(window);
    ASSERT_TRUE(signs);
    EXPECT_EQ(signs->writtenAt, std::nullopt);
}

// Keys typed for an agent reach no shell, whatever the agent does with them and whatever shell ran
// the launch: the pane's terminal goes with the agent. Each case ends with the pane dead, and a file
// that the typed command would have made is not there.
struct NoShellCase {
    std::string label;
    // The agent: it creates "ready" in its folder, then does its part.
    std::string agent;
    // What is done to it once it is in front; "go" tells an agent that waits for it to end.
    std::function<void(TmuxAgentWindows&, const std::string& pane, const std::string& dir)> act;
    friend void PrintTo(const NoShellCase& c, std::ostream* out) { *out << c.label; }
};

class NoShellReadsTheKeys : public TmuxAgents,
                            public ::testing::WithParamInterface<std::tuple<NoShellCase, std::string>> {
protected:
    testing::ShellHome home;
};

TEST_P(NoShellReadsTheKeys, AfterTheAgentEnds) {
    const auto& [c, shell] = GetParam();
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << shell << " is not installed";
    const auto given = labels("web");
    const auto opened =
        launch(given, "cd " + shellQuoted(dir.path()) + " && /bin/sh -c " + shellQuoted(c.agent), shell);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "ready"); }, 20s));
    ASSERT_TRUE(eventually([&] { return followed(opened, given) && lastProcess.inFront; }, 20s))
        << tmux({"capture-pane", "-p", "-t", opened.paneId});
    c.act(agents, opened.paneId, dir.path());
    ASSERT_TRUE(eventually([&] { return listed(opened.paneId) && listed(opened.paneId)->dead; }, 20s))
        << tmux({"capture-pane", "-p", "-t", opened.paneId});
    // Nothing can read the keys now; had a shell read them, the file would be there already.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned")) << tmux({"capture-pane", "-p", "-t", opened.paneId});
    const auto window = followed(opened, given);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->phase, AgentWindow::Phase::finished);
}

const auto pwn = [](TmuxAgentWindows& agents, const std::string& pane, const std::string& dir) {
    ASSERT_TRUE(agents.typeLine(pane, "touch " + dir + "/pwned"));
};

INSTANTIATE_TEST_SUITE_P(
    Routes, NoShellReadsTheKeys,
    ::testing::Combine(
        ::testing::Values(
            // Never reads its terminal, as a one-shot form or a long step: the line waits in it.
            NoShellCase{"notReading", ": > ready; while [ ! -e go ]; do sleep 0.1; done",
                        [](TmuxAgentWindows& agents, const std::string& pane, const std::string& dir) {
                            pwn(agents, pane, dir);
                            std::ofstream(dir + "/go").flush();
                        }},
            // Stopped, it ends as the line arrives.
            NoShellCase{"stopThenTell", ": > ready; exec sleep 600",
                        [](TmuxAgentWindows& agents, const std::string& pane, const std::string& dir) {
                            ASSERT_TRUE(agents.interrupt(pane));
                            pwn(agents, pane, dir);
                        }},
            // Reads one line and ends: the second waits for whoever reads next.
            NoShellCase{"answerThenAnswer", ": > ready; IFS= read -r answer; printf '%s' \"$answer\" > got",
                        [](TmuxAgentWindows& agents, const std::string& pane, const std::string& dir) {
                            ASSERT_TRUE(agents.typeLine(pane, "y"));
                            pwn(agents, pane, dir);
                        }}),
        ::testing::Values("/bin/sh", "/bin/bash", "/usr/bin/zsh", "/usr/bin/fish")),
    [](const auto& info) {
        const auto& shell = std::get<1>(info.param);
        return std::get<0>(info.param).label + "_" + shell.substr(shell.rfind('/') + 1);
    });

// The agent is the launch's own program: found by the token its line exported, the pane's
// foreground group while it has the terminal, and never a shell a start-up file put in the
// launch's place.
TEST_F(TmuxAgents, TheAgentIsTheProgramTheLaunchStarted) {
    testing::ShellHome home;
    const auto given = labels("web");
    const auto opened = launch(
        given, "/bin/sh -c ': > \"$1\"; exec sleep 600' sh " + shellQuoted(dir / "ready"), "/bin/bash");
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually(
        [&] { return followed(opened, given) && lastProcess.state == AgentProcess::State::running; }, 20s));
    EXPECT_TRUE(lastProcess.inFront);
    EXPECT_NE(lastProcess.pid, opened.panePid);

    // The user's split of the agent's window is another pane: it is listed, never followed, and
    // keys for the agent do not reach it.
    const auto split =
        lines({"split-window", "-d", "-P", "-F", "#{pane_id}", "-t", opened.paneId, "--", "/bin/sh", "-c",
               "IFS= read -r l; printf '%s' \"$l\" > \"$0/part\"; mv \"$0/part\" \"$0/split\"; sleep 600",
               dir.path()});
    ASSERT_EQ(split.size(), 1U);
    ASSERT_TRUE(listed(split[0]));
    ASSERT_EQ(FollowedAgents::joined({{given, opened.windowId, opened.paneId, opened.panePid, true}},
                                     agents.list().panes)
                  .size(),
              1U);
    ASSERT_TRUE(agents.typeLine(opened.paneId, "for the agent"));
    ASSERT_TRUE(agents.typeLine(split[0], "for the split"));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "split"); }, 20s));
    EXPECT_EQ(readAll(dir / "split"), "for the split");

    // With synchronize-panes on, the listing says so.
    tmux({"set-option", "-w", "-t", opened.windowId, "synchronize-panes", "on"});
    EXPECT_TRUE(listed(opened.paneId)->sharesKeys);
    tmux({"set-option", "-w", "-t", opened.windowId, "synchronize-panes", "off"});

    // Interrupted, it has ended.
    const auto stopped = agents.interrupt(opened.paneId);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(eventually(
        [&] { return followed(opened, given) && lastProcess.state == AgentProcess::State::ended; }, 20s));
}

struct ReplacedCase {
    std::string label;
    std::string shell;
    std::string file;
    std::string line;
    friend void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.label; }
};

class ReplacedShell : public TmuxAgents, public ::testing::WithParamInterface<ReplacedCase> {
protected:
    testing::ShellHome home;
};

// A start-up file that puts another shell in the launch's place: no agent ever runs there, and
// the pane's program is never taken for one.
TEST_P(ReplacedShell, IsNoAgent) {
    const auto& c = GetParam();
    if (::access(c.shell.c_str(), X_OK) != 0) GTEST_SKIP() << c.shell << " is not installed";
    home.append(c.file, c.line);
    const auto given = labels("web");
    const auto opened = launch(given, ": > " + shellQuoted(dir / "ran") + "; sleep 600", c.shell);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually(
        [&] { return followed(opened, given) && lastProcess.state == AgentProcess::State::replaced; }, 20s))
        << tmux({"capture-pane", "-p", "-t", opened.paneId});
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
    EXPECT_EQ(followed(opened, given)->phase, AgentWindow::Phase::notStarted);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpFiles, ReplacedShell,
    ::testing::Values(ReplacedCase{"bashrcExecsDash", "/bin/bash", ".bashrc", "exec /bin/dash -i\n"},
                      ReplacedCase{"profileExecsZsh", "/bin/sh", ".profile", "exec /usr/bin/zsh -i\n"},
                      ReplacedCase{"zshrcExecsSh", "/usr/bin/zsh", ".zshrc", "exec /bin/sh -i\n"}),
    [](const auto& info) { return info.param.label; });

} // namespace
} // namespace ovramac
