#include "RealAgentTest.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::PhoneAnswer;

// A TOML basic string, for the paths of the test's home.
std::string toml(const std::string& text) {
    return nlohmann::json(text).dump();
}

// The real Codex, its interactive program in the app's tmux, against the scripted model server,
// with the person's own config: the scripted provider, the projects trusted, and approval asked
// for when the model wants to run something outside the sandbox. The phone is live: Codex's
// terminal cannot answer while its hook waits, so the app waits for the phone only then.
class CodexWorld : public testing::RealAgentWorld {
public:
    static constexpr const char* name = "Codex";
    static constexpr const char* spoken = "codex";
    static constexpr const char* reply = "Hello from the scripted model.";
    static constexpr bool tellsTask = false;
    static constexpr const char* dialog = "Would you like to run the following command?";
    static bool installedIn(const std::map<std::string, std::string>& programs) {
        return programs.contains("codex");
    }

    explicit CodexWorld(const std::map<std::string, std::string>& programs) : RealAgentWorld(projects) {
        std::string config = "model_provider = \"scripted\"\nmodel = \"scripted\"\n"
                             "approval_policy = \"on-request\"\n\n"
                             "[model_providers.scripted]\nname = \"scripted\"\nbase_url = " +
                             toml(model.url() + "/v1") +
                             "\nwire_api = \"responses\"\nenv_key = \"SCRIPTED_KEY\"\n";
        for (const auto& project : projects)
            config += "\n[projects." + toml(home(project)) + "]\ntrust_level = \"trusted\"\n";
        write(".codex/config.toml", config);
        write(".profile", "export SCRIPTED_KEY=sk-scripted\n");
        install("codex", programs.at("codex"));
        phone.setLive(true);
    }

    // The first time, Codex holds the app's new hook for the person to review before it starts
    // the task: they trust it at the desk, once, and later launches find it trusted.
    bool launched(const std::string& project, std::size_t asked) {
        const auto review = [&] { return screenOf(project).find("Hooks need review") != std::string::npos; };
        if (!eventually([&] { return review() || model.turns().size() > asked; }, std::chrono::seconds(60)))
            return false;
        // Keys that come while it still draws the review are lost: "2" picks "Trust all" and
        // Enter confirms only while that is the choice, since on "Review hooks" it opens a list.
        const auto trustChosen = [&] {
            return screenOf(project).find("\u203a 2. Trust all") != std::string::npos;
        };
        for (int tries = 0; tries < 20 && review(); ++tries) {
            if (trustChosen())
                press(project, "Enter", true);
            else
                press(project, "2");
            eventually([&] { return !review() || trustChosen(); }, std::chrono::seconds(2));
        }
        return eventually([&] { return model.turns().size() > asked; }, std::chrono::seconds(30));
    }

    static inline const std::vector<std::string> projects{"web", "api", "site"};
};

using Codex = testing::RealAgentTest<CodexWorld>;

class CodexAnswered : public Codex, public ::testing::WithParamInterface<PhoneAnswer> {};

TEST_P(CodexAnswered, FromThePhoneTheCommandRunsOnlyWhenAllowed) {
    answeredFromThePhone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CodexAnswered,
    ::testing::Values(PhoneAnswer{"Allow", "web", "allow", "Allowed Codex in web to run touch ran.", true},
                      PhoneAnswer{"Deny", "api", "deny", "Told Codex in api not to run touch ran.", false}),
    [](const auto& info) { return info.param.label; });

// Its notify program tells the turn's end with its last message, not that of the side turn that
// titles the session; "continue" takes the session up again.
TEST_F(Codex, AFinishedTurnIsToldAndTheSessionContinues) {
    ASSERT_TRUE(startedRemembering("site"));
    continuedSessionCarriesTheFirstTurn("site");
}

} // namespace
} // namespace ovramac
