#include "RealAgentTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ovramac {
namespace {

// The real Gemini CLI, interactive in the app's tmux, against the scripted model server, run by
// the Node.js the stage installed (Debian 12's is too old for it). Its hooks only tell: a request
// is answered in its terminal, and the phone hears so.
class GeminiCliWorld : public testing::RealAgentWorld {
public:
    static constexpr const char* name = "Gemini CLI";
    static constexpr const char* spoken = "gemini";
    static constexpr const char* reply = "Hello from the scripted model.";
    static constexpr bool tellsTask = false;
    static constexpr const char* dialog = "Allow execution of";
    static bool installedIn(const std::map<std::string, std::string>& programs) {
        return programs.contains("gemini") && programs.contains("node");
    }

    explicit GeminiCliWorld(const std::map<std::string, std::string>& programs) : RealAgentWorld(projects) {
        // What the person's own settings hold for an API key; its updater stays off.
        write(".gemini/settings.json",
              nlohmann::json{
                  {"security",
                   {{"auth", {{"selectedType", "gemini-api-key"}}}, {"folderTrust", {{"enabled", false}}}}},
                  {"general", {{"enableAutoUpdate", false}, {"enableAutoUpdateNotification", false}}}}
                  .dump());
        const auto node = std::filesystem::path(programs.at("node")).parent_path().string();
        write(".profile", "export GEMINI_API_KEY=scripted GOOGLE_GEMINI_BASE_URL=" + model.url() +
                              " PATH=" + shellQuoted(node) + ":\"$PATH\"\n");
        install("gemini", programs.at("gemini"));
    }

    static inline const std::vector<std::string> projects{"web", "site"};
};

using GeminiCli = testing::RealAgentTest<GeminiCliWorld>;

TEST_F(GeminiCli, ARequestIsToldAndAnsweredInTheTerminal) {
    answeredAtTheDesk("web", "Answer it on your Mac.");
}

TEST_F(GeminiCli, AFinishedTurnIsToldAndTheSessionContinues) {
    ASSERT_TRUE(startedRemembering("site"));
    continuedSessionCarriesTheFirstTurn("site");
}

} // namespace
} // namespace ovramac
