#include "RealAgentTest.h"

#include "fixtures/TimeFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The real Claude Code, interactive in the app's tmux, against the scripted model server, in a
// home set up the way a person who has used it has it: onboarding done, the key approved, the
// projects trusted, and their own choice of mode, "default", which asks before a command runs.
class ClaudeCodeWorld : public testing::RealAgentWorld {
public:
    static constexpr const char* name = "Claude Code";
    static constexpr const char* spoken = "claude";
    static constexpr const char* reply = "Hello from the scripted model.";
    static constexpr bool tellsTask = false;
    static constexpr const char* dialog = "Do you want to proceed?";
    static bool installedIn(const std::map<std::string, std::string>& programs) {
        return programs.contains("claude");
    }

    explicit ClaudeCodeWorld(const std::map<std::string, std::string>& programs) : RealAgentWorld(projects) {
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
        install("claude", programs.at("claude"));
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
    static inline const std::vector<std::string> projects{"web", "api", "docs", "site"};
};

using ClaudeCode = testing::RealAgentTest<ClaudeCodeWorld>;

using testing::PhoneAnswer;

class ClaudeCodeAnswered : public ClaudeCode, public ::testing::WithParamInterface<PhoneAnswer> {};

TEST_P(ClaudeCodeAnswered, FromThePhoneTheCommandRunsOnlyWhenAllowed) {
    answeredFromThePhone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Answers, ClaudeCodeAnswered,
                         ::testing::Values(PhoneAnswer{"Allow", "web", "allow",
                                                       "Allowed Claude Code in web to run touch ran.", true},
                                           PhoneAnswer{"Deny", "api", "deny",
                                                       "Told Claude Code in api not to run touch ran.",
                                                       false}),
                         [](const auto& info) { return info.param.label; });

// Whoever answers first decides: Claude Code's dialog works while its hook waits for the phone.
TEST_F(ClaudeCode, UnansweredFromThePhoneTheTerminalsPromptStillWorks) {
    answeredAtTheDesk("docs");
}

// A turn's end reaches the phone with the agent's own last message as soon as its hook speaks,
// then that it waits for the person; "continue" takes up the same session in a new launch.
TEST_F(ClaudeCode, AFinishedTurnIsToldAndTheSessionContinues) {
    const auto end = startedRemembering("site");
    ASSERT_TRUE(end);
    const auto ends = world->turnsEnded();
    ASSERT_FALSE(ends.empty());
    // Both clocks read now, to put the server's steady time on the hook's system clock.
    const auto heardAt = std::chrono::system_clock::now() - (std::chrono::steady_clock::now() - end->at);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(heardAt - ends.back());
    RecordProperty("finishedHeardAfterMs", std::to_string(took.count()));
    std::cout << "finished heard " << took.count() << " ms after the Stop hook\n";
    EXPECT_LE(took, testing::slowed(2s)) << took.count() << " ms";

    ASSERT_TRUE(world->phone.awaitStarting("Claude Code in site is waiting for you.", 30s));
    world->phone.say("what's waiting");
    const auto waiting = awaitToldSinceStart({"Waiting for you: "});
    ASSERT_TRUE(waiting);
    EXPECT_NE(waiting->find("Claude Code in site is waiting for you"), std::string::npos) << *waiting;

    continuedSessionCarriesTheFirstTurn("site");
}

} // namespace
} // namespace ovramac
