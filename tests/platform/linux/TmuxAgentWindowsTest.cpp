#include "ovramac/platform/linux/TmuxAgentWindows.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/ChoosingTerminalProgram.h"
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
    // A window of the session running `script` in sh, with the test's folder as $0; its id.
    std::string window(const std::string& script) {
        std::vector<std::string> arguments{"new-window", "-d", "-t", "=ovramac:"};
        if (!succeeds({"has-session", "-t", "=ovramac"}))
            arguments = {"new-session", "-d", "-s", "ovramac", "-x", "200", "-y", "50"};
        arguments.insert(arguments.end(),
                         {"-P", "-F", "#{window_id}", "--", "/bin/sh", "-c", script, dir.path()});
        const auto id = lines(arguments);
        return id.empty() ? std::string() : id[0];
    }
    // Opens a followed launch as the app does.
    TerminalOpenResult launch(const AgentLabels& labels, const std::string& commandLine = "sleep 600") {
        const TmuxTerminalProgram terminal("/bin/sh", server());
        testing::RecordingProcessRunner processes;
        return terminal.open(
            {labels.projectName, dir.path(), commandLine, TerminalMode::tmux, "Claude Code", labels},
            processes);
    }
    std::optional<AgentWindow> listed(const std::string& id) const {
        const auto listing = agents.list();
        for (const auto& w : listing.windows)
            if (w.id == id) return w;
        return std::nullopt;
    }

    testing::TempDir dir;
    TmuxAgentWindows agents{server()};
};

AgentLabels labels(std::string name, std::string tool = "claude") {
    return {name, "/srv/" + name, std::move(tool), 1'800'000'000};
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

class HostileLabels : public TmuxAgents, public ::testing::WithParamInterface<LabelCase> {};

// Whatever a project is called, a followed launch's window lists with exactly its labels.
TEST_P(HostileLabels, RoundTripThroughTheListing) {
    const auto given = labels(GetParam().name);
    const auto opened = launch(given);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(TmuxAgentWindows::isWindowId(opened.windowId)) << opened.windowId;
    const auto listing = agents.list();
    EXPECT_EQ(listing.error, "");
    ASSERT_EQ(listing.windows.size(), 1U);
    const auto& w = listing.windows[0];
    EXPECT_EQ(w.id, opened.windowId);
    EXPECT_EQ(w.labels, given);
    EXPECT_EQ(w.finishedAt, std::nullopt);
    EXPECT_GT(w.lastOutputAt, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, HostileLabels,
                         ::testing::Values(LabelCase{"tab", "a\tb"}, LabelCase{"newline", "two\nlines"},
                                           LabelCase{"semicolons", "x; kill-server;"},
                                           LabelCase{"formats", "#{session_name} #(touch pwned) ##"},
                                           LabelCase{"braces", "{} { }"}, LabelCase{"spaces", " a  b "},
                                           LabelCase{"percent", "100% %41 %"},
                                           LabelCase{"nonAscii", "caf\xc3\xa9 \xe2\x9c\x93"},
                                           LabelCase{"notUtf8", "r\xe9sum\xe9 \xff"},
                                           LabelCase{"quotes", "it's \"x\" \\"}, LabelCase{"empty", ""}),
                         [](const auto& info) { return info.param.label; });

// Windows a followed launch did not label, or whose labels are not what one stores, are not agents.
TEST_F(TmuxAgents, LeavesOutWindowsWithoutTrustworthyLabels) {
    const auto plain = window("sleep 600");
    const auto followed = launch(labels("web"));
    ASSERT_TRUE(followed) << followed.reason;
    struct Forged {
        std::string option;
        std::string value;
    };
    const std::vector<Forged> forgeries{
        {"@ovramac-tool", "rm"},      {"@ovramac-tool", "claude%"}, {"@ovramac-project", "web%zz"},
        {"@ovramac-path", "a b"},     {"@ovramac-started", "soon"}, {"@ovramac-started", "-5"},
        {"@ovramac-project", "a\tb"},
    };
    std::vector<std::string> forgedIds;
    for (const auto& forged : forgeries) {
        const auto id = window("sleep 600");
        tmux(TmuxAgentWindows::labelling(id, labels("forged")));
        tmux({"set-option", "-w", "-t", id, forged.option, forged.value});
        forgedIds.push_back(id);
    }
    // A value that starts a line of its own, one that reads as a labelled window's.
    const auto injecting = window("sleep 600");
    tmux({"set-option", "-w", "-t", injecting, "@ovramac-finished", "\n@77 1 claude web /srv/web 1 "});
    const auto listing = agents.list();
    EXPECT_EQ(listing.error, "");
    ASSERT_EQ(listing.windows.size(), 1U) << "plain " << plain;
    EXPECT_EQ(listing.windows[0].id, followed.windowId);
}

// A window shown by several grouped sessions is one agent.
TEST_F(TmuxAgents, ListsAWindowOfGroupedSessionsOnce) {
    const auto a = launch(labels("a"));
    const auto b = launch(labels("b", "codex"));
    ASSERT_TRUE(a && b);
    tmux({"new-session", "-d", "-t", "=ovramac", "-s", "second"});
    tmux({"new-session", "-d", "-t", "=ovramac", "-s", "third"});
    ASSERT_EQ(lines({"list-windows", "-a"}).size(), 6U);
    const auto listing = agents.list();
    ASSERT_EQ(listing.windows.size(), 2U);
    EXPECT_EQ(listing.windows[0].labels, labels("a"));
    EXPECT_EQ(listing.windows[1].labels, labels("b", "codex"));
}

// No server is no agents, not a failure; a tmux that cannot run is one.
TEST_F(TmuxAgents, NoServerIsAnEmptyListing) {
    const auto none = agents.list();
    EXPECT_TRUE(none.windows.empty());
    EXPECT_EQ(none.error, "");
    ASSERT_TRUE(launch(labels("web")));
    tmux({"kill-server"});
    ASSERT_TRUE(eventually([&] { return !succeeds({"list-sessions"}); }, 20s));
    const auto afterwards = agents.list();
    EXPECT_TRUE(afterwards.windows.empty());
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

// The pane itself records when the agent's line ended, app or no app; the user's shell stays.
TEST_P(FinishedLaunch, IsRecordedByThePaneAndTheShellRemains) {
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    const auto opened = launch(labels("web"), GetParam().commandLine);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(
        eventually([&] { return listed(opened.windowId) && listed(opened.windowId)->finishedAt; }, 20s))
        << tmux({"capture-pane", "-p", "-t", opened.windowId});
    const auto finished = *listed(opened.windowId)->finishedAt;
    EXPECT_GE(finished, before);
    EXPECT_LE(finished, static_cast<std::int64_t>(std::time(nullptr)));
    EXPECT_TRUE(eventually(
        [&] {
            return tmux({"display-message", "-p", "-t", opened.windowId, "#{pane_current_command}"}) ==
                   "sh\n";
        },
        20s));
}

INSTANTIATE_TEST_SUITE_P(Lines, FinishedLaunch,
                         ::testing::Values(FinishCase{"short", "printf 'done\\n'"},
                                           FinishCase{"endsInComment", "printf 'done\\n' # the end"},
                                           // Too long for tmux's arguments: it reaches the pane as a file.
                                           FinishCase{"long", ": " + std::string(6000, 'x') + " # the end"}),
                         [](const auto& info) { return info.param.label; });

class InterruptedLaunch : public TmuxAgents, public ::testing::WithParamInterface<std::string> {
protected:
    testing::ShellHome home;
};

// Stopping the agent is its end too, whatever shell ran it; that shell stays in the window.
TEST_P(InterruptedLaunch, StillRecordsTheFinish) {
    const auto& shell = GetParam();
    if (::access(shell.c_str(), X_OK) != 0) GTEST_SKIP() << shell << " is not installed";
    const TmuxTerminalProgram terminal(shell, server());
    testing::RecordingProcessRunner processes;
    // The agent says it runs, and runs on as the same process.
    const auto ready = dir / "ready";
    const auto agent = "/bin/sh -c ': > \"$1\"; exec sleep 600' sh " + shellQuoted(ready);
    const auto opened = terminal.open(
        {"web", dir.path(), agent, TerminalMode::tmux, "Claude Code", labels("web")}, processes);
    ASSERT_TRUE(opened) << opened.reason;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }, 20s));
    const auto sent = agents.interrupt(opened.windowId);
    ASSERT_TRUE(sent) << sent.error;
    ASSERT_TRUE(eventually(
        [&] {
            const auto w = listed(opened.windowId);
            return w && w->finishedAt;
        },
        20s))
        << tmux({"capture-pane", "-p", "-t", opened.windowId});
    const auto name = shell.substr(shell.rfind('/') + 1);
    EXPECT_TRUE(eventually(
        [&] {
            return tmux({"display-message", "-p", "-t", opened.windowId, "#{pane_current_command}"}) ==
                   name + "\n";
        },
        20s))
        << tmux({"capture-pane", "-p", "-t", opened.windowId});
}

INSTANTIATE_TEST_SUITE_P(Shells, InterruptedLaunch,
                         ::testing::Values("/bin/sh", "/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"),
                         [](const auto& info) { return info.param.substr(info.param.rfind('/') + 1); });

TEST_F(TmuxAgents, AFinishThatIsNotATimeIsTheLastOutput) {
    const auto opened = launch(labels("web"));
    ASSERT_TRUE(opened) << opened.reason;
    tmux({"set-option", "-w", "-t", opened.windowId, "@ovramac-finished", "later"});
    const auto w = listed(opened.windowId);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->finishedAt, w->lastOutputAt);

    tmux({"set-option", "-w", "-t", opened.windowId, "@ovramac-finished", "1800000123"});
    EXPECT_EQ(listed(opened.windowId)->finishedAt, 1'800'000'123);
}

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
    EXPECT_EQ(agents.shownText("@999"), std::nullopt);
}

// Nothing that is not a window's id is ever handed to tmux as a target.
TEST_F(TmuxAgents, RefusesWhatIsNotAWindowId) {
    const auto id = window("sleep 600");
    for (const std::string bad :
         {"", "@", "ovramac", "=ovramac:", "@1;kill-server", "-t", "%0", "@1 ", "@-1"}) {
        EXPECT_FALSE(agents.typeLine(bad, "x")) << bad;
        EXPECT_FALSE(agents.interrupt(bad)) << bad;
        EXPECT_EQ(agents.shownText(bad), std::nullopt) << bad;
        EXPECT_EQ(agents.attachLine(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(agents.attachLine("@999"), std::nullopt);
    EXPECT_FALSE(agents.typeLine("@999", "x"));
    EXPECT_EQ(lines({"list-windows", "-a", "-F", "#{window_id}"}), std::vector<std::string>{id});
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
    EXPECT_EQ(agents.list().windows.size(), 2U);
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
        ASSERT_TRUE(listed(opened.windowId));
        EXPECT_EQ(listed(opened.windowId)->labels, given);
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
    EXPECT_TRUE(listed(opened.windowId));
    EXPECT_TRUE(window->windows.empty());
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

TEST(TmuxLabelEncoding, KeepsOnlyPlainBytesAndDecodesBack) {
    EXPECT_EQ(TmuxAgentWindows::encoded("web/app_1.2-x"), "web/app_1.2-x");
    EXPECT_EQ(TmuxAgentWindows::encoded("a b;%\t#{}\xc3\xa9"), "a%20b%3B%25%09%23%7B%7D%C3%A9");
    EXPECT_EQ(TmuxAgentWindows::decoded("a%20b%3B%25%09%23%7B%7D%C3%A9"), "a b;%\t#{}\xc3\xa9");
    EXPECT_EQ(TmuxAgentWindows::decoded("%c3%a9"), "\xc3\xa9");
    for (const std::string bad : {"%", "%4", "%zz", "a b", "a;b", "#{x}", "%4g"})
        EXPECT_EQ(TmuxAgentWindows::decoded(bad), std::nullopt) << bad;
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
    const auto opened = launch(labels("web"), "printf 'started\\n'; head -n 1 >/dev/null");
    ASSERT_TRUE(opened) << opened.reason;
    std::optional<AgentWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = listed(opened.windowId)) && window->panePid > 1; }, 20s));
    std::optional<PaneSigns> signs;
    ASSERT_TRUE(eventually([&] { return (signs = agents.signs(*window)) && signs->busy; }, 20s));
    EXPECT_FALSE(signs->gone);
    ASSERT_TRUE(signs->writtenAt);
    EXPECT_LE(std::abs(*signs->writtenAt - window->lastOutputAt), 8);

    ASSERT_TRUE(agents.typeLine(opened.windowId, "go on"));
    EXPECT_TRUE(eventually([&] { return (signs = agents.signs(*window)) && !signs->busy; }, 20s));
    EXPECT_FALSE(signs->gone);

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

} // namespace
} // namespace ovramac
