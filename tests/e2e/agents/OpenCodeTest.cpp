#include "RealAgentTest.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::PhoneAnswer;

// The real OpenCode, its interactive program in the app's tmux with its own server on loopback,
// against the scripted model server, with the person's own config asking before a command runs.
// Started with a task it runs to its end and refuses every request, so it is started without
// one and the phone tells it the task.
class OpenCodeWorld : public testing::RealAgentWorld {
public:
    static constexpr const char* name = "OpenCode";
    static constexpr const char* spoken = "opencode";
    static constexpr const char* reply = "Hello from the scripted model.";
    static constexpr bool tellsTask = true;
    static constexpr const char* dialog = "Permission required";
    static bool installedIn(const std::map<std::string, std::string>& programs) {
        return programs.contains("opencode");
    }

    explicit OpenCodeWorld(const std::map<std::string, std::string>& programs) : RealAgentWorld(projects) {
        const nlohmann::json provider{
            {"npm", "@ai-sdk/openai-compatible"},
            {"options", {{"baseURL", model.url() + "/v1"}, {"apiKey", "sk-scripted"}}},
            {"models", {{"scripted", {{"tool_call", true}}}}}};
        write(".config/opencode/opencode.json", nlohmann::json{{"provider", {{"scripted", provider}}},
                                                               {"model", "scripted/scripted"},
                                                               {"small_model", "scripted/scripted"},
                                                               {"permission", {{"bash", "ask"}}}}
                                                    .dump());
        write(".profile", "export OPENCODE_DISABLE_MODELS_FETCH=1 OPENCODE_DISABLE_AUTOUPDATE=1 "
                          "OPENCODE_DISABLE_LSP_DOWNLOAD=1\n");
        install("opencode", programs.at("opencode"));
    }

    // What is typed before its prompt is drawn is lost.
    bool launched(const std::string& project, std::size_t) { return awaitScreen(project, "Ask anything"); }

    static inline const std::vector<std::string> projects{"web", "api", "docs", "site"};
};

using OpenCode = testing::RealAgentTest<OpenCodeWorld>;

class OpenCodeAnswered : public OpenCode, public ::testing::WithParamInterface<PhoneAnswer> {};

// The answer goes through its server's reply call, never keystrokes; refused, OpenCode ends
// the turn there.
TEST_P(OpenCodeAnswered, FromThePhoneTheCommandRunsOnlyWhenAllowed) {
    answeredFromThePhone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OpenCodeAnswered,
    ::testing::Values(PhoneAnswer{"Allow", "web", "allow", "Allowed OpenCode in web to run touch ran.", true},
                      PhoneAnswer{"Deny", "api", "deny", "Told OpenCode in api not to run touch ran.", false,
                                  ""}),
    [](const auto& info) { return info.param.label; });

TEST_F(OpenCode, UnansweredFromThePhoneTheTerminalsPromptStillWorks) {
    answeredAtTheDesk("docs");
}

// Its event stream says the session is idle; the last message is read from its server.
TEST_F(OpenCode, AFinishedTurnIsToldAndTheSessionContinues) {
    ASSERT_TRUE(startedRemembering("site"));
    continuedSessionCarriesTheFirstTurn("site");
}

} // namespace
} // namespace ovramac
