#include "ovramac/AgentSignalSettings.h"

#include "fixtures/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ovramac {

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using Json = nlohmann::json;
using Tool = SupportedAgentTool;

const AgentSignalSettings::Target target{.program = "/opt/Ovra Mac/bin/ovramac",
                                         .token = "0123abcd",
                                         .folder = "/home/u/.cache/ovramac/launch-7",
                                         .openCodePort = 43117};

constexpr auto quoted = "'/opt/Ovra Mac/bin/ovramac'";

// Each event's hook as "event: command (timeout)".
std::vector<std::string> hooksOf(const Json& settings) {
    std::vector<std::string> lines;
    for (const auto& [event, groups] : settings.at("hooks").items()) {
        for (const auto& group : groups) {
            EXPECT_EQ(group.at("matcher"), "*") << event;
            for (const auto& hook : group.at("hooks")) {
                EXPECT_EQ(hook.at("type"), "command") << event;
                lines.push_back(event + ": " + hook.at("command").get<std::string>() + " (" +
                                std::to_string(hook.at("timeout").get<int>()) + ")");
            }
        }
    }
    return lines;
}

TEST(AgentSignalSettings, ClaudeGetsItsHooksInlineThroughSettings) {
    const auto settings = AgentSignalSettings::forTool(Tool::claude, target);
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->arguments.size(), 2u);
    EXPECT_EQ(settings->arguments[0], "--settings");
    const auto q = std::string(quoted);
    // Seconds; the permission hook may wait for the phone while the terminal's dialog works.
    EXPECT_THAT(hooksOf(Json::parse(settings->arguments[1])),
                ElementsAre("Notification: " + q + " hook claude Notification (10)",
                            "PermissionRequest: " + q + " hook claude PermissionRequest (600)",
                            "PostToolUse: " + q + " hook claude PostToolUse (10)",
                            "SessionEnd: " + q + " hook claude SessionEnd (10)",
                            "Stop: " + q + " hook claude Stop (10)",
                            "StopFailure: " + q + " hook claude StopFailure (10)"));
    EXPECT_THAT(settings->environment, ElementsAre(Pair("OVRAMAC_FOLLOW_TOKEN", "0123abcd")));
    EXPECT_FALSE(settings->file);
}

TEST(AgentSignalSettings, CodexGetsNotifyAPermissionAndASessionHookAsConfigOverrides) {
    const auto settings = AgentSignalSettings::forTool(Tool::codex, target);
    ASSERT_TRUE(settings);
    EXPECT_THAT(
        settings->arguments,
        ElementsAre("-c", R"(notify=["/opt/Ovra Mac/bin/ovramac","hook","codex","notify"])", "-c",
                    R"(hooks.PermissionRequest=[{matcher="*",hooks=[{type="command",)"
                    R"(command="'/opt/Ovra Mac/bin/ovramac' hook codex PermissionRequest",timeout=60}]}])",
                    "-c",
                    R"(hooks.SessionStart=[{hooks=[{type="command",)"
                    R"(command="'/opt/Ovra Mac/bin/ovramac' hook codex SessionStart",timeout=10}]}])"));
    // Codex's own review of new hooks stays: nothing lifts it.
    for (const auto& argument : settings->arguments)
        EXPECT_EQ(argument.find("bypass"), std::string::npos);
    EXPECT_THAT(settings->environment, ElementsAre(Pair("OVRAMAC_FOLLOW_TOKEN", "0123abcd")));
}

TEST(AgentSignalSettings, CodexTomlStringsEscapeQuotesBackslashesAndControls) {
    auto odd = target;
    odd.program = "/opt/a\"b\\c\td/ovramac";
    const auto settings = AgentSignalSettings::forTool(Tool::codex, odd);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->arguments[1], R"(notify=["/opt/a\"b\\c\u0009d/ovramac","hook","codex","notify"])");
}

TEST(AgentSignalSettings, GeminiGetsAPrivateSystemSettingsFile) {
    const auto settings = AgentSignalSettings::forTool(Tool::gemini, target);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->arguments.empty());
    const auto path = target.folder + "/gemini-settings.json";
    EXPECT_THAT(settings->environment, ElementsAre(Pair("GEMINI_CLI_SYSTEM_SETTINGS_PATH", path),
                                                   Pair("OVRAMAC_FOLLOW_TOKEN", "0123abcd")));
    ASSERT_TRUE(settings->file);
    EXPECT_EQ(settings->file->path, path);
    const auto q = std::string(quoted);
    // Milliseconds here.
    EXPECT_THAT(hooksOf(Json::parse(settings->file->content)),
                ElementsAre("AfterAgent: " + q + " hook gemini AfterAgent (10000)",
                            "AfterTool: " + q + " hook gemini AfterTool (10000)",
                            "Notification: " + q + " hook gemini Notification (10000)",
                            "SessionEnd: " + q + " hook gemini SessionEnd (10000)"));
}

TEST(AgentSignalSettings, OpenCodeServesOnLoopbackBehindTheToken) {
    const auto settings = AgentSignalSettings::forTool(Tool::opencode, target);
    ASSERT_TRUE(settings);
    EXPECT_THAT(settings->arguments, ElementsAre("--port", "43117", "--hostname", "127.0.0.1"));
    EXPECT_THAT(settings->environment, ElementsAre(Pair("OPENCODE_SERVER_PASSWORD", "0123abcd"),
                                                   Pair("OVRAMAC_FOLLOW_TOKEN", "0123abcd")));
    EXPECT_FALSE(settings->file);
}

TEST(AgentSignalSettings, ToolsWithoutAChannelGetNothing) {
    EXPECT_FALSE(AgentSignalSettings::forTool(Tool::antigravity, target));
    EXPECT_FALSE(AgentSignalSettings::forTool(Tool::grokBuild, target));
}

} // namespace

} // namespace ovramac
