#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/FakeOvraServer.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/ScopedEnvironment.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeOvraServer;
using testing::HeadlessInstance;

// An agent that says what it was asked, asks a question, waits for one line on standard input,
// keeps the line, and ends. An interrupt is noted and ends it too.
constexpr const char* askingAgent = R"sh(#!/bin/sh
trap 'echo interrupted > "$HOME/interrupted"; exit 130' INT
echo "Working on: $1"
echo "Proceed? (y/n)"
IFS= read -r answer
printf '%s\n' "$answer" > "$HOME/answer.tmp" && mv "$HOME/answer.tmp" "$HOME/answer"
echo "Done."
)sh";

// A phone that says each queued text in one listen answer of its own.
class Phone {
public:
    explicit Phone(FakeOvraServer& server) : m_server(server) {
        server.setScript([this](const FakeOvraServer::Request& request) {
            if (request.tool == "listen") {
                const std::lock_guard lock(m_mutex);
                if (!m_queue.empty()) {
                    auto text = std::move(m_queue.front());
                    m_queue.pop_front();
                    return FakeOvraServer::said({text});
                }
            }
            return FakeOvraServer::idle(request);
        });
    }

    void say(std::string text) {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(text));
    }
    // Everything told so far, in order.
    std::vector<std::string> told() const {
        std::vector<std::string> sentences;
        for (const auto& request : m_server.requests())
            if (request.tool == "tell") sentences.push_back(request.arguments.value("spoken", ""));
        return sentences;
    }
    std::size_t countOf(const std::string& sentence) const {
        const auto all = told();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), sentence));
    }
    // Waits until a told sentence starts with `start`; gives it, or nothing in time.
    std::optional<std::string> awaitStarting(const std::string& start, std::chrono::milliseconds limit = 30s,
                                             std::size_t skip = 0) const {
        std::optional<std::string> found;
        eventually(
            [&] {
                std::size_t seen = 0;
                for (const auto& sentence : told())
                    if (sentence.starts_with(start) && seen++ == skip) found = sentence;
                return found.has_value();
            },
            limit);
        return found;
    }

private:
    FakeOvraServer& m_server;
    mutable std::mutex m_mutex;
    std::deque<std::string> m_queue;
};

class FollowAgents : public ::testing::Test {
protected:
    FollowAgents() {
        std::filesystem::create_directories(instance.app.home / "web");
        std::filesystem::create_directories(instance.app.home / "api");
        std::filesystem::create_directories(instance.app.home / ".local/bin");
        std::ofstream(instance.app.home / ".local/bin/claude") << askingAgent;
        std::filesystem::permissions(instance.app.home / ".local/bin/claude",
                                     std::filesystem::perms::owner_all);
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

    FakeOvraServer server;
    Phone phone{server};
    HeadlessInstance instance;
};

// The whole conversation about one agent: started, asked about, silent long enough to be called
// waiting (once), answered, finished (told unasked), and asked about once more.
TEST_F(FollowAgents, AnAgentIsFollowedFromItsStartToItsEnd) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    phone.say("start claude in web and ask it to fix the tests");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();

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

    // A minute of silence: waiting, said once.
    ASSERT_TRUE(phone.awaitStarting("Claude Code in web is waiting.", 120s))
        << ::testing::PrintToString(phone.told());
    const auto passes = server.count("listen");
    ASSERT_TRUE(eventually([&] { return server.count("listen") >= passes + 3; }, 30s));
    EXPECT_EQ(phone.countOf("Claude Code in web is waiting."), 1U);

    phone.say("answer web yes, go ahead");
    ASSERT_TRUE(phone.awaitStarting("Sent to Claude Code in web.")) << ::testing::PrintToString(phone.told());
    ASSERT_TRUE(eventually([&] { return !readHome("answer").empty(); }, 20s));
    EXPECT_EQ(readHome("answer"), "yes, go ahead\n");

    // Ended: told unasked, once; inside the spacing after the waiting notice it waits its turn,
    // so this is asked about at once instead.
    phone.say("status of web");
    const auto finished = phone.awaitStarting("Claude Code in web finished");
    ASSERT_TRUE(finished) << ::testing::PrintToString(phone.told());
    EXPECT_EQ(*finished, "Claude Code in web finished less than a minute ago.");
    EXPECT_EQ(agents()[0]["state"], "finished");

    // Nothing is typed into the shell that has the window now.
    phone.say("tell claude in web touch typed-into-the-shell");
    ASSERT_TRUE(phone.awaitStarting("Nothing is running in web.")) << ::testing::PrintToString(phone.told());
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / "web/typed-into-the-shell"));
}

// An interrupt reaches the agent; the end that follows is told unasked.
TEST_F(FollowAgents, StopInterruptsTheAgentAndItsEndIsTold) {
    ASSERT_TRUE(startFollowing()) << instance.errors();
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
    ASSERT_TRUE(eventually(
        [&] {
            return tmux({"capture-pane", "-p", "-t", "=ovramac:"}).find("Proceed?") != std::string::npos;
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
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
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
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
    ASSERT_EQ(::kill(instance.pid(), SIGTERM), 0);
    ASSERT_EQ(instance.awaitExit(), 0) << instance.errors();

    // No instance: the command line lists what tmux holds.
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
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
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

// Off: the questions are answered so, and a launch opens no labelled window.
TEST_F(FollowAgents, OffAnswersSoAndLaunchesAsBefore) {
    ASSERT_TRUE(instance.start()) << instance.errors();
    phone.say("how is web going");
    ASSERT_TRUE(phone.awaitStarting("Following agents is off on your Mac."))
        << ::testing::PrintToString(phone.told());
    phone.say("start claude in web");
    ASSERT_TRUE(phone.awaitStarting("Started Claude Code in web")) << instance.errors();
    EXPECT_EQ(tmux({"list-windows", "-a", "-F", "#{@ovramac-tool}"}), "\n");
    EXPECT_TRUE(agents().empty());
}

} // namespace
} // namespace ovramac
