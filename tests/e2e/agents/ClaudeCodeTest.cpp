#include "RealAgentWorld.h"

#include "fixtures/TimeFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::RealAgentWorld;

// Each case has a project of its own, so what one leaves behind never answers for another.
const std::vector<std::string> projects{"web", "api", "docs", "site"};

// The real Claude Code, interactive in the app's tmux, against the scripted model server, in a
// home set up the way a person who has used it has it: onboarding done, the key approved, the
// projects trusted, and their own choice of mode, "default", which asks before a command runs.
class ClaudeCodeWorld : public RealAgentWorld {
public:
    explicit ClaudeCodeWorld(const std::string& program) : RealAgentWorld(projects) {
        auto trusted = nlohmann::json::object();
        for (const auto& name : projects)
            trusted[home(name)] = {{"hasTrustDialogAccepted", true}};
        write(".claude.json",
              nlohmann::json{{"hasCompletedOnboarding", true},
                             {"hasSeenAutoDefaultNudge", true},
                             {"customApiKeyResponses", {{"approved", {key}}, {"rejected", {}}}},
                             {"projects", trusted},
                             // Said waiting after 1.5 s of quiet instead of a minute.
                             {"messageIdleNotifThresholdMs", 1500}}
                  .dump());
        // The person's own hook beside the app's: it notes when each turn ended, for the time
        // the phone heard of it.
        const auto stopped = nlohmann::json::array(
            {{{"matcher", "*"},
              {"hooks", {{{"type", "command"}, {"command", "date +%s%N >> \"$HOME/stop-times\""}}}}}});
        write(".claude/settings.json",
              nlohmann::json{{"permissions", {{"defaultMode", "default"}}}, {"hooks", {{"Stop", stopped}}}}
                  .dump());
        // Where their shell's start-up file points it: the scripted model server.
        write(".profile", "export ANTHROPIC_BASE_URL=" + model.url() + " ANTHROPIC_API_KEY=" + key +
                              " CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1\n");
        install("claude", program);
    }

    // When each turn ended, by the person's own Stop hook, on the system clock.
    std::vector<std::chrono::system_clock::time_point> turnsEnded() const {
        std::vector<std::chrono::system_clock::time_point> ends;
        std::istringstream lines(read("stop-times"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                ends.emplace_back(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::nanoseconds(std::stoll(line))));
        return ends;
    }

    static constexpr const char* key = "sk-scripted";
};

class ClaudeCode : public ::testing::Test {
protected:
    // One app for every case: a cold start of the app and its tmux each time would cost more
    // than the cases.
    static void SetUpTestSuite() {
        const auto programs = testing::installedAgentPrograms();
        if (!programs.contains("claude")) return;
        world = std::make_unique<ClaudeCodeWorld>(programs.at("claude"));
        started = world->start();
    }
    static void TearDownTestSuite() { world.reset(); }

    void SetUp() override {
        if (!world) GTEST_SKIP() << "the real agents stage runs these, with OVRAMAC_AGENT_PROGRAMS set";
        ASSERT_TRUE(started) << world->instance.errors();
        told = world->phone.told().size();
    }
    void TearDown() override {
        if (!world) return;
        if (HasFailure())
            std::cout << "phone heard: " << ::testing::PrintToString(world->phone.told()) << "\n"
                      << "instance said: " << world->instance.errors() << "\n";
    }

    // Started in `project`, asked to run `command`, the phone heard it asks.
    void startAsking(const std::string& project, const std::string& command) {
        world->phone.say("start claude in " + project + " and ask it to RUN: " + command);
        ASSERT_TRUE(world->phone.awaitStarting("Started Claude Code in " + project, 60s));
        const auto ask = world->phone.awaitStarting("Claude Code in " + project + " asks", 90s);
        ASSERT_TRUE(ask) << world->screenOf(project);
        EXPECT_EQ(*ask, "Claude Code in " + project + " asks to run " + command + ". Say allow or deny.");
    }
    // The first sentence told since the case began that starts with one of `starts`.
    std::optional<std::string> awaitToldSinceStart(const std::vector<std::string>& starts,
                                                   std::chrono::milliseconds limit = 30s) const {
        std::optional<std::string> found;
        eventually(
            [&] {
                const auto all = world->phone.told();
                for (auto i = told; i < all.size() && !found; ++i)
                    for (const auto& start : starts)
                        if (all[i].starts_with(start)) found = all[i];
                return found.has_value();
            },
            limit);
        return found;
    }
    std::string finished(const std::string& project) const {
        return "Claude Code in " + project + " finished";
    }

    static inline std::unique_ptr<ClaudeCodeWorld> world;
    static inline bool started = false;
    std::size_t told = 0;
};

struct Answer {
    std::string label;
    std::string project;
    std::string said;
    std::string heard;
    bool runs;
    friend void PrintTo(const Answer& c, std::ostream* out) { *out << c.label; }
};

class ClaudeCodeAnswered : public ClaudeCode, public ::testing::WithParamInterface<Answer> {};

// The answer goes back through the hook: the terminal's dialog closes, and the command runs only
// when allowed; either way the turn goes on to its end.
TEST_P(ClaudeCodeAnswered, FromThePhoneTheCommandRunsOnlyWhenAllowed) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startAsking(c.project, "touch ran"));
    world->phone.say(c.said);
    EXPECT_TRUE(world->phone.awaitStarting(c.heard));
    ASSERT_TRUE(world->phone.awaitStarting(finished(c.project) + ": Ran it.", 60s))
        << world->screenOf(c.project);
    EXPECT_EQ(std::filesystem::exists(world->home(c.project + "/ran")), c.runs);
    EXPECT_EQ(world->screenOf(c.project).find("Do you want to proceed?"), std::string::npos)
        << world->screenOf(c.project);
    world->closeWindowOf(c.project);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ClaudeCodeAnswered,
    ::testing::Values(Answer{"Allow", "web", "allow", "Allowed Claude Code in web to run touch ran.", true},
                      Answer{"Deny", "api", "deny", "Told Claude Code in api not to run touch ran.", false}),
    [](const auto& info) { return info.param.label; });

// Whoever answers first decides: unanswered from the phone, the dialog in the terminal works as
// without OvraMac, and the request answered there is no longer the phone's to answer.
TEST_F(ClaudeCode, UnansweredFromThePhoneTheTerminalsPromptStillWorks) {
    ASSERT_NO_FATAL_FAILURE(startAsking("docs", "touch ran"));
    ASSERT_TRUE(world->awaitScreen("docs", "Do you want to proceed?")) << world->screenOf("docs");
    world->press("docs", "Enter", true);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(world->home("docs/ran")); }, 30s))
        << world->screenOf("docs");
    ASSERT_TRUE(world->phone.awaitStarting(finished("docs") + ": Ran it.", 60s));

    world->phone.say("what's waiting");
    const auto waiting = awaitToldSinceStart({"Nothing is waiting for you.", "Waiting for you: "});
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->find("asks to"), std::string::npos) << *waiting;
    world->phone.say("allow");
    const auto late = awaitToldSinceStart(
        {"Claude Code in docs\u2019s request to run touch ran", "Nothing is asking for your permission."});
    ASSERT_TRUE(late);
    EXPECT_TRUE(*late ==
                    "Claude Code in docs\u2019s request to run touch ran was already answered on your Mac." ||
                *late == "Nothing is asking for your permission.")
        << *late;
    world->closeWindowOf("docs");
}

// A turn's end reaches the phone with the agent's own last message as soon as its hook speaks,
// then that it waits for the person; "continue" takes up the same session in a new launch.
TEST_F(ClaudeCode, AFinishedTurnIsToldAndTheSessionContinues) {
    world->phone.say("start claude in site and ask it to remember the word kumquat");
    const auto end = world->phone.awaitToldStarting(finished("site"), 90s);
    ASSERT_TRUE(end) << world->screenOf("site");
    EXPECT_EQ(end->sentence, finished("site") + ": Hello from the scripted model.");
    const auto ends = world->turnsEnded();
    ASSERT_FALSE(ends.empty());
    // Both clocks read now, to put the server's steady time on the hook's system clock.
    const auto heardAt = std::chrono::system_clock::now() - (std::chrono::steady_clock::now() - end->at);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(heardAt - ends.back());
    RecordProperty("finishedHeardAfterMs", std::to_string(took.count()));
    EXPECT_LE(took, testing::slowed(2s)) << took.count() << " ms";

    ASSERT_TRUE(world->phone.awaitStarting("Claude Code in site is waiting for you.", 30s));
    world->phone.say("what's waiting");
    const auto waiting = awaitToldSinceStart({"Waiting for you: "});
    ASSERT_TRUE(waiting);
    EXPECT_NE(waiting->find("Claude Code in site is waiting for you"), std::string::npos) << *waiting;

    world->closeWindowOf("site");
    ASSERT_TRUE(eventually([&] { return world->paneOf("site").empty(); }, 10s));
    world->phone.say("continue claude in site");
    // Resumed, it shows the conversation so far, and its next turn carries it to the model.
    ASSERT_TRUE(world->awaitScreen("site", "kumquat", 90s)) << world->screenOf("site");
    ASSERT_TRUE(world->awaitScreen("site", "Hello from the scripted model.")) << world->screenOf("site");
    world->press("site", "again");
    world->press("site", "Enter", true);
    ASSERT_TRUE(world->phone.awaitStarting(finished("site") + ": Hello from the scripted model.", 60s, 1))
        << world->screenOf("site");
    const auto turns = world->model.turns();
    ASSERT_FALSE(turns.empty());
    EXPECT_TRUE(turns.back()["remembers"].get<bool>()) << turns.back().dump();
    world->closeWindowOf("site");
}

} // namespace
} // namespace ovramac
