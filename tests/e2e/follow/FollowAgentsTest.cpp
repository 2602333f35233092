#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/FakePhone.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/ScopedEnvironment.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeOvraServer;
using testing::FakePhone;
using testing::HeadlessInstance;

// An agent that says what it was asked, asks a question, waits for one line on standard input,
// keeps the line, and ends. An interrupt is noted and ends it too.
constexpr const char* askingAgent = R"sh(#!/bin/sh
trap 'echo interrupted > "$HOME/interrupted"; exit 130' INT
# The task comes last, after the signal settings a followed launch adds.
for task; do :; done
echo "Working on: $task"
echo "Proceed? (y/n)"
IFS= read -r answer
printf '%s\n' "$answer" > "$HOME/answer.tmp" && mv "$HOME/answer.tmp" "$HOME/answer"
echo "Done."
)sh";

// An agent busy with a long step: it never reads its terminal, and ends once told to by a file.
constexpr const char* busyAgent = R"sh(#!/bin/sh
for task; do :; done
echo "Busy with: $task"
: > "$HOME/busy"
while [ ! -e "$HOME/go" ]; do sleep 0.1; done
echo "Done."
)sh";

// An agent that keeps every line it reads, until its terminal closes.
constexpr const char* collectingAgent = R"sh(#!/bin/sh
echo "Listening"
while IFS= read -r line; do printf '%s\n' "$line" >> "$HOME/lines"; done
)sh";

class FollowAgents : public ::testing::Test {
protected:
    FollowAgents() {
        std::filesystem::create_directories(instance.app.home / "web");
        std::filesystem::create_directories(instance.app.home / "api");
        std::filesystem::create_directories(instance.app.home / ".local/bin");
        for (const auto& [tool, script] :
             {std::pair{"claude", askingAgent}, std::pair{"codex", busyAgent},
              std::pair{"opencode", busyAgent}, std::pair{"gemini", collectingAgent}}) {
            const auto path = instance.app.home / (std::string(".local/bin/") + tool);
            std::ofstream(path) << script;
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        PosixFileSystem files;
        ProjectsFile::save(instance.app.home / ".ovra/mac-projects.json",
                           {{"1", "web", instance.app.home / "web", "claude"},
                            {"2", "api", instance.app.home / "api", "claude"}},
                           files, false);
        instance.app.writeConfig(server.url());
    }

    bool startFollowing() {
        const auto on = instance.run({"set", "follow", "on"});
        EXPECT_EQ(on.status, 0) << on.err;
        return instance.start();
    }
    std::string readHome(const std::string& name) const {
        return PosixFileSystem().readFile(instance.app.home / name).value_or("");
    }
    // What tmux shows of the app's windows, on the test's own server.
    std::string tmux(const std::vector<std::string>& arguments) const {
        std::vector<std::string> line{"-u"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return PosixProcessRunner().readOutput({"/usr/bin/tmux", line}).value_or("");
    }
    nlohmann::json agents() const {
        const auto listed = instance.run({"agents", "--json"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        return nlohmann::json::parse(listed.out, nullptr, false);
    }
    // Started, and its agent found running in its pane: what the phone types reaches it now.
    bool startRunning(const std::string& words) {
        phone.say(words);
        if (!phone.awaitStarting("Started ")) return false;
        return eventually(
            [&] {
                const auto listed = agents();
                return listed.is_array() && !listed.empty() && listed[0]["state"] == "running";
            },
            20s);
    }
    // The one pane of the agent's window, as tmux lists it.
    std::string agentPane() const {
        auto pane = tmux({"list-panes", "-a", "-F", "#{pane_id}"});
        return pane.substr(0, pane.find('\n'));
    }
    // Once the agent's pane is dead nothing can read what was typed into it any more.
    bool awaitPaneDead(const std::string& pane) const {
        return eventually(
            [&] {
                return tmux({"display-message", "-p", "-t", pane, "#{pane_dead}"}) == "1\n";
            },
            20s);
    }
    bool pwned() const {
        return std::filesystem::exists(instance.app.home / "pwned") ||
               std::filesystem::exists(instance.app.home / "web/pwned");
    }
    std::string touch() const { return "touch " + instance.app.home / "pwned"; }

    FakeOvraServer server;
    FakePhone phone{server};
    HeadlessInstance instance;
};

// The whole conversation about one agent: started, asked about, answered, finished (told unasked),
// and asked about once more. (When a silent agent is called waiting is the follower's clock's
// business, and is tested there.)
TEST_F(FollowAgents, AnAgentIsFollowedFromItsStartToItsEnd) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    ASSERT_TRUE(startRunning("start claude in web and ask it to fix the tests")) << instance.errors();
    ASSERT_TRUE(eventually(
        [&] {
            return tmux({"capture-pane", "-p", "-t", agentPane()}).find("Proceed?") != std::string::npos;
        },
        20s));

    phone.say("how is web going");
    const auto running = phone.awaitStarting("Claude Code in web is running.");
    ASSERT_TRUE(running) << ::testing::PrintToString(phone.told());
    EXPECT_TRUE(running->starts_with("Claude Code in web is running. Last lines: ")) << *running;
    EXPECT_TRUE(running->ends_with("Working on: fix the tests / Proceed? (y/n).")) << *running;

    const auto listed = agents();
    ASSERT_EQ(listed.size(), 1U) << listed.dump();
    EXPECT_EQ(listed[0]["project"], "web");
    EXPECT_EQ(listed[0]["tool"], "claude");
    EXPECT_EQ(listed[0]["state"], "running");

    phone.say("answer web yes, go ahead");
    ASSERT_TRUE(phone.awaitStarting("Sent to Claude Code in web.")) << ::testing::PrintToString(phone.told());
    ASSERT_TRUE(eventually([&] { return !readHome("answer").empty(); }, 20s));
    EXPECT_EQ(readHome("answer"), "yes, go ahead\n");

    // Ended: told unasked, once, and said so when asked.
    ASSERT_TRUE(phone.awaitStarting("Claude Code in web finished."))
        << ::testing::PrintToString(phone.told());
    phone.say("status of web");
    const auto finished = phone.awaitStarting("Claude Code in web finished ");
    ASSERT_TRUE(finished) << ::testing::PrintToString(phone.told());
    EXPECT_EQ(*finished, "Claude Code in web finished less than a minute ago.");
    EXPECT_EQ(agents()[0]["state"], "finished");
    EXPECT_EQ(phone.countOf("Claude Code in web finished."), 1U);

    // Its pane shows what it printed and when it ended, and has no shell to type into.
    const auto pane = agentPane();
    ASSERT_TRUE(awaitPaneDead(pane));
    // Said once tmux has the agent's exit status, which may come after the pane is dead.
    EXPECT_TRUE(eventually(
        [&] {
            return tmux({"capture-pane", "-p", "-t", pane}).find("Claude Code ended at ") !=
                   std::string::npos;
        },
        20s))
        << tmux({"capture-pane", "-p", "-t", pane});
    phone.say("tell claude in web " + touch());
    ASSERT_TRUE(phone.awaitStarting("Nothing is running in web.")) << ::testing::PrintToString(phone.told());
    EXPECT_FALSE(pwned());
}

// An interrupt reaches the agent; the end that follows is told unasked.
TEST_F(FollowAgents, StopInterruptsTheAgentAndItsEndIsTold) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    ASSERT_TRUE(startRunning("start claude in web")) << instance.errors();
    ASSERT_TRUE(eventually(
        [&] {
            return tmux({"capture-pane", "-p", "-t", agentPane()}).find("Proceed?") != std::string::npos;
        },
        20s));

    phone.say("stop claude in web");
    ASSERT_TRUE(phone.awaitStarting("Interrupted Claude Code in web."))
        << ::testing::PrintToString(phone.told());
    ASSERT_TRUE(eventually([&] { return readHome("interrupted") == "interrupted\n"; }, 20s));
    EXPECT_TRUE(phone.awaitStarting("Claude Code in web finished."))
        << ::testing::PrintToString(phone.told());
}

struct LiteralCase {
    std::string label;
    std::string text;
    friend void PrintTo(const LiteralCase& c, std::ostream* out) { *out << c.label; }
};

class FollowAgentsLiterally : public FollowAgents, public ::testing::WithParamInterface<LiteralCase> {};

// What the phone says reaches the agent as typed text: no shell runs it, tmux reads no key name
// or format in it, and a trailing ";" is not taken for the end of a tmux command.
TEST_P(FollowAgentsLiterally, TextArrivesAsTyped) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    ASSERT_TRUE(startRunning("start claude in web")) << instance.errors();
    phone.say("tell claude in web " + GetParam().text);
    ASSERT_TRUE(phone.awaitStarting("Sent to Claude Code in web.")) << ::testing::PrintToString(phone.told());
    ASSERT_TRUE(eventually([&] { return !readHome("answer").empty(); }, 20s));
    EXPECT_EQ(readHome("answer"), GetParam().text + "\n");
    for (const auto& place : {instance.app.home.path(), instance.app.home / "web"})
        EXPECT_FALSE(std::filesystem::exists(place + "/pwned")) << place;
}

INSTANTIATE_TEST_SUITE_P(Texts, FollowAgentsLiterally,
                         ::testing::Values(LiteralCase{"Semicolons", "yes; touch pwned"},
                                           LiteralCase{"EndsInSemicolon", "yes;"},
                                           LiteralCase{"EndsInEscapedSemicolon", "yes\\;"},
                                           LiteralCase{"CommandSubstitution", "$(touch pwned) `touch pwned`"},
                                           LiteralCase{"TmuxCommand", "#(touch pwned)"},
                                           LiteralCase{"TmuxFormat", "#{session_name} ##"},
                                           LiteralCase{"Quotes", "\"double\" 'single'"},
                                           LiteralCase{"KeyNames", "C-c Enter Escape"},
                                           LiteralCase{"Option", "-n"}),
                         [](const auto& info) { return info.param.label; });

// An app started again finds the agent the one before started, follows it, and tells its end.
TEST_F(FollowAgents, ARestartedAppFindsItsAgents) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    ASSERT_TRUE(startRunning("start claude in web")) << instance.errors();
    ASSERT_EQ(::kill(instance.pid(), SIGTERM), 0);
    ASSERT_EQ(instance.awaitExit(), 0) << instance.errors();

    // No instance: the command line lists what the kept launches and tmux hold.
    const auto listed = agents();
    ASSERT_EQ(listed.size(), 1U) << listed.dump();
    EXPECT_EQ(listed[0]["state"], "running");

    std::filesystem::remove(instance.statusPath);
    ASSERT_TRUE(instance.start()) << instance.errors();
    phone.say("what is claude doing in web");
    ASSERT_TRUE(phone.awaitStarting("Claude Code in web is running."))
        << ::testing::PrintToString(phone.told());
    phone.say("reply to web done");
    ASSERT_TRUE(phone.awaitStarting("Sent to Claude Code in web.")) << ::testing::PrintToString(phone.told());
    EXPECT_TRUE(phone.awaitStarting("Claude Code in web finished."))
        << ::testing::PrintToString(phone.told());
}

// In a terminal (here script's pty), attach becomes a tmux client of a session of its own that
// shows the agent's window; the view goes when the terminal does, the agent stays.
TEST_F(FollowAgents, AttachInATerminalShowsTheAgentsWindow) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    ASSERT_TRUE(startRunning("start claude in web")) << instance.errors();
    const auto listed = agents();
    ASSERT_EQ(listed.size(), 1U);
    const auto window = tmux({"list-windows", "-t", "=ovramac", "-F", "#{window_id}"});

    testing::ScopedEnvironment environment;
    environment.set("TERM", "xterm");
    PosixProcessRunner processes;
    const auto attach = shellQuoted(testing::AppUnderTest::binary()) + " attach web";
    auto terminal =
        processes.startOwned({"/bin/sh",
                              {"-c", "exec /usr/bin/script -q -e -c \"$1\" \"$2\" > \"$2.shown\" 2>&1", "sh",
                               attach, instance.app.home / "typescript"}},
                             StandardInput::heldOpenByUs);
    ASSERT_TRUE(terminal);
    const auto views = [&] {
        std::string shown;
        std::istringstream sessions(tmux({"list-sessions", "-F", "#{session_name} #{window_id}"}));
        for (std::string line; std::getline(sessions, line);)
            if (!line.starts_with("ovramac ")) shown += line.substr(line.find(' ') + 1) + "\n";
        return shown;
    };
    EXPECT_TRUE(eventually([&] { return views() == window; }, 20s)) << views();
    terminal->terminate();
    EXPECT_TRUE(eventually([&] { return views().empty(); }, 20s)) << views();
    EXPECT_EQ(agents().size(), 1U);

    // Named a project without an agent, it says so and attaches nothing.
    const auto none = instance.run({"attach", "api"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "ovramac: Nothing is running in api.\n");
}

// Outside a terminal and without a display, the terminal window it would open cannot open: the
// emulator's own words say why, and the status is not 0.
TEST_F(FollowAgents, AttachWithoutADisplaySaysWhyNoWindowOpened) {
    if (::access("/usr/bin/x-terminal-emulator", X_OK) != 0 && ::access("/usr/bin/xterm", X_OK) != 0)
        GTEST_SKIP() << "no terminal emulator installed";
    ASSERT_TRUE(startFollowing()) << instance.errors();
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
    const auto attached = instance.run({"attach", "web"});
    EXPECT_EQ(attached.status, 1);
    EXPECT_TRUE(attached.err.starts_with("ovramac: Couldn\u2019t start a terminal on this computer: "))
        << attached.err;
    EXPECT_NE(attached.err.find("DISPLAY"), std::string::npos) << attached.err;
    EXPECT_EQ(attached.out, "");
}

// Off: the questions are answered so, and a launch is kept for no one to follow and leaves the
// user's shell in its window.
TEST_F(FollowAgents, OffAnswersSoAndLaunchesAsBefore) {
    ASSERT_TRUE(instance.start()) << instance.errors();
    phone.say("how is web going");
    ASSERT_TRUE(phone.awaitStarting("Following agents is off on your Mac."))
        << ::testing::PrintToString(phone.told());
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
    EXPECT_EQ(tmux({"list-panes", "-a", "-F", "#{remain-on-exit}"}), "off\n");
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ".ovra/followed-agents.json"));
    EXPECT_TRUE(agents().empty());
}

// Every way a line from the phone could reach a shell, tried as an attacker would: each ends with
// the command not run, checked by the file it would have made.
class FollowAgentsSafely;

struct Route {
    std::string label;
    std::function<void(FollowAgentsSafely&)> attack;
    friend void PrintTo(const Route& c, std::ostream* out) { *out << c.label; }
};

class FollowAgentsSafely : public FollowAgents, public ::testing::WithParamInterface<Route> {
public:
    using FollowAgents::agentPane;
    using FollowAgents::agents;
    using FollowAgents::awaitPaneDead;
    using FollowAgents::instance;
    using FollowAgents::phone;
    using FollowAgents::readHome;
    using FollowAgents::startRunning;
    using FollowAgents::tmux;
    using FollowAgents::touch;
};

TEST_P(FollowAgentsSafely, NoLineFromThePhoneRunsAsACommand) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    GetParam().attack(*this);
    EXPECT_FALSE(pwned()) << ::testing::PrintToString(phone.told());
}

// What the phone said last, once it has been told.
std::string lastTold(FollowAgentsSafely& test, const std::string& start) {
    const auto said = test.phone.awaitStarting(start);
    EXPECT_TRUE(said) << ::testing::PrintToString(test.phone.told());
    return said.value_or("");
}

INSTANTIATE_TEST_SUITE_P(
    Routes, FollowAgentsSafely,
    ::testing::Values(
        // Started with its task, OpenCode never reads its terminal: it takes no answers.
        Route{"OneShotForm",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start opencode in web and ask it to fix the tests"));
                  t.phone.say("tell opencode in web " + t.touch());
                  EXPECT_EQ(lastTold(t, "OpenCode in web"),
                            "OpenCode in web was started with its task and doesn\u2019t take answers.");
                  std::ofstream(t.instance.app.home / "go").flush();
                  ASSERT_TRUE(t.awaitPaneDead(t.agentPane()));
              }},
        // Busy in a long step, the agent leaves the line in its terminal, and then ends.
        Route{"BusyAgentEnds",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start codex in web"));
                  t.phone.say("tell codex in web " + t.touch());
                  EXPECT_EQ(lastTold(t, "Sent to"), "Sent to Codex in web.");
                  std::ofstream(t.instance.app.home / "go").flush();
                  ASSERT_TRUE(t.awaitPaneDead(t.agentPane()));
              }},
        Route{"StopThenTell",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start codex in web"));
                  t.phone.sayTogether({"stop codex in web", "tell codex in web " + t.touch()});
                  EXPECT_EQ(lastTold(t, "Interrupted"), "Interrupted Codex in web.");
                  ASSERT_TRUE(t.awaitPaneDead(t.agentPane()));
              }},
        // The agent reads one line and ends; the second waits for whatever reads next.
        Route{"AnswerThenAnswer",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start claude in web"));
                  ASSERT_TRUE(eventually(
                      [&] {
                          return t.tmux({"capture-pane", "-p", "-t", t.agentPane()}).find("Proceed?") !=
                                 std::string::npos;
                      },
                      20s));
                  t.phone.sayTogether({"answer web y", "answer web " + t.touch()});
                  ASSERT_TRUE(t.awaitPaneDead(t.agentPane()));
                  EXPECT_EQ(t.readHome("answer"), "y\n");
              }},
        // The user's own pane beside the agent's is neither read nor typed into.
        Route{"SplitPane",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start claude in web"));
                  const auto agent = t.agentPane();
                  const auto split = t.tmux({"split-window", "-d", "-P", "-F", "#{pane_id}", "-t", agent,
                                             "--", "/bin/sh", "-c",
                                             "echo my-password-123; IFS= read -r l; printf '%s' \"$l\" > "
                                             "\"$HOME/part\"; mv \"$HOME/part\" \"$HOME/split\"; "
                                             "sleep 600"});
                  ASSERT_FALSE(split.empty());
                  t.phone.say("what is claude doing in web");
                  const auto status = lastTold(t, "Claude Code in web is running");
                  EXPECT_EQ(status.find("my-password-123"), std::string::npos) << status;
                  EXPECT_NE(status.find("Proceed?"), std::string::npos) << status;
                  t.phone.say("tell claude in web yes");
                  EXPECT_EQ(lastTold(t, "Sent to"), "Sent to Claude Code in web.");
                  ASSERT_TRUE(eventually([&] { return t.readHome("answer") == "yes\n"; }, 20s));
                  EXPECT_FALSE(std::filesystem::exists(t.instance.app.home / "split"));
              }},
        Route{"SynchronizedPanes",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start claude in web"));
                  t.tmux({"split-window", "-d", "-t", t.agentPane(), "--", "/bin/sh"});
                  t.tmux({"set-option", "-w", "-t", t.agentPane(), "synchronize-panes", "on"});
                  t.phone.say("tell claude in web " + t.touch());
                  EXPECT_EQ(
                      lastTold(t, "Claude Code in web"),
                      "Claude Code in web shares its keys with other panes; turn synchronize-panes off to "
                      "answer it.");
              }},
        // The agent's pane closed, the user's split stays in the window.
        Route{"ClosedAgentPane",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start claude in web"));
                  const auto agent = t.agentPane();
                  t.tmux({"split-window", "-d", "-t", agent, "--", "/bin/sh"});
                  t.tmux({"kill-pane", "-t", agent});
                  t.phone.say("tell claude in web " + t.touch());
                  EXPECT_EQ(lastTold(t, "Nothing is running"), "Nothing is running in web.");
              }},
        // A start-up file puts another shell in the launch's place: no agent ever runs.
        Route{"StartUpFileExecsAShell",
              [](FollowAgentsSafely& t) {
                  std::ofstream(t.instance.app.home / ".profile", std::ios::app) << "exec /bin/dash -i\n";
                  std::ofstream(t.instance.app.home / ".bash_profile", std::ios::app)
                      << "exec /bin/dash -i\n";
                  t.phone.say("start claude in web");
                  ASSERT_TRUE(t.phone.awaitStarting("Started "));
                  ASSERT_TRUE(eventually(
                      [&] {
                          const auto listed = t.agents();
                          return listed.is_array() && !listed.empty() &&
                                 listed[0]["state"] == "didn\u2019t start";
                      },
                      20s))
                      << t.agents().dump();
                  t.phone.say("tell claude in web " + t.touch());
                  EXPECT_EQ(lastTold(t, "Nothing is running"), "Nothing is running in web.");
              }},
        // Labels alone, set by hand on a window, make nothing followed.
        Route{"WindowLabelledByHand",
              [](FollowAgentsSafely& t) {
                  t.tmux({"new-session", "-d", "-s", "ovramac", "--", "/bin/sh"});
                  for (const auto& [option, value] :
                       {std::pair{"@ovramac-tool", "claude"}, std::pair{"@ovramac-project", "web"},
                        std::pair{"@ovramac-path", ""}, std::pair{"@ovramac-started", "1800000000"}})
                      t.tmux({"set-option", "-w", "-t", "=ovramac:", option, value});
                  t.phone.say("tell claude in web " + t.touch());
                  EXPECT_EQ(lastTold(t, "Nothing is running"), "Nothing is running in web.");
                  EXPECT_TRUE(t.agents().empty());
              }},
        Route{"ShellEscape",
              [](FollowAgentsSafely& t) {
                  ASSERT_TRUE(t.startRunning("start gemini in web"));
                  t.phone.say("tell gemini in web !" + t.touch());
                  EXPECT_EQ(lastTold(t, "Shell commands"),
                            "Shell commands can\u2019t be sent from the phone.");
                  EXPECT_EQ(t.readHome("lines"), "");
              }}),
    [](const auto& info) { return info.param.label; });

// A flood of questions and lines in one answer: three are acted on, the rest answered once.
TEST_F(FollowAgents, AFloodInOneAnswerIsBounded) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    ASSERT_TRUE(startRunning("start gemini in web")) << instance.errors();
    std::vector<std::string> tells(300);
    for (std::size_t i = 0; i < tells.size(); ++i)
        tells[i] = "tell gemini in web line " + std::to_string(i);
    phone.sayTogether(tells);
    ASSERT_TRUE(phone.awaitStarting("Too many requests for your agents"))
        << ::testing::PrintToString(phone.told());
    ASSERT_TRUE(eventually([&] { return readHome("lines") == "line 0\nline 1\nline 2\n"; }, 20s))
        << readHome("lines");
    EXPECT_EQ(phone.countOf("Sent to Gemini CLI in web."), 3U);

    // Each one different: the same text twice in one answer is taken once.
    std::vector<std::string> questions(500);
    for (std::size_t i = 0; i < questions.size(); ++i)
        questions[i] = "how is web going" + std::string(i, ' ');
    phone.sayTogether(questions);
    const auto told = phone.told().size();
    ASSERT_TRUE(phone.awaitStarting("Too many requests for your agents", 30s, 1))
        << ::testing::PrintToString(phone.told());
    EXPECT_LE(phone.told().size(), told + 4);
    EXPECT_EQ(phone.countOf("Too many requests for your agents; try again in a minute."), 2U);
    EXPECT_EQ(readHome("lines"), "line 0\nline 1\nline 2\n");
}

} // namespace
} // namespace ovramac
