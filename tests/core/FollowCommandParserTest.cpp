#include "ovramac/FollowCommandParser.h"

#include "ovramac/UnicodeText.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <stdexcept>

namespace ovramac {
namespace {

using Kind = FollowCommand::Kind;

const std::vector<ApprovedProject> projects{
    {"1", "web", "/src/web", "claude"},
    {"2", "My App", "/src/My App", "codex"},
    {"3", "api-server", "/src/api-server", "gemini"},
    {"4", "web shop", "/src/web shop", "claude"},
    {"5", "\u0130stanbul", "/src/istanbul", "claude"},
};

const ApprovedProject& named(std::string_view name) {
    for (const auto& project : projects)
        if (project.name == name) return project;
    throw std::logic_error("no such project in the table");
}

struct FollowCase {
    std::string_view name;
    std::string_view text;
    std::optional<FollowCommand> expected;
};

std::ostream& operator<<(std::ostream& out, const FollowCase& c) {
    return out << c.name;
}

FollowCommand command(Kind kind, std::optional<std::string_view> project,
                      std::optional<SupportedAgentTool> tool, std::string text = {}) {
    return {kind, project ? std::optional<ApprovedProject>(named(*project)) : std::nullopt, tool,
            std::move(text)};
}

class FollowCommandParserCases : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowCommandParserCases, ReadsThePhraseAtTheStartOnly) {
    EXPECT_EQ(FollowCommandParser::parse(GetParam().text, projects), GetParam().expected)
        << "\"" << GetParam().text << "\"";
}

const auto claude = SupportedAgentTool::claude;
const auto codex = SupportedAgentTool::codex;

INSTANTIATE_TEST_SUITE_P(
    Status, FollowCommandParserCases,
    ::testing::Values(
        FollowCase{"WhatIsDoing", "what is claude doing in web", command(Kind::status, "web", claude)},
        FollowCase{"SpokenToolNameAndMark", "What is Claude Code doing in My App?",
                   command(Kind::status, "My App", claude)},
        FollowCase{"LongestProjectFirst", "what is grok doing in web shop",
                   command(Kind::status, "web shop", SupportedAgentTool::grokBuild)},
        FollowCase{"TwoWordToolDashedProject", "what is open code doing in API server",
                   command(Kind::status, "api-server", SupportedAgentTool::opencode)},
        FollowCase{"HowIsGoing", "how is web going", command(Kind::status, "web", std::nullopt)},
        FollowCase{"HowIsGoingDashed", "  How is web-shop going? ",
                   command(Kind::status, "web shop", std::nullopt)},
        FollowCase{"StatusOf", "status of api_server.", command(Kind::status, "api-server", std::nullopt)},
        FollowCase{"CaseMapped", "STATUS OF \u0130STANBUL",
                   command(Kind::status, "\u0130stanbul", std::nullopt)},
        FollowCase{"StatusOfUnknown", "status of billing", command(Kind::status, std::nullopt, std::nullopt)},
        FollowCase{"MoreThanAName", "status of web now", command(Kind::status, std::nullopt, std::nullopt)},
        FollowCase{"HowIsUnknown", "how is billing going", command(Kind::status, std::nullopt, std::nullopt)},
        FollowCase{"NotATool", "what is bob doing in web", std::nullopt},
        FollowCase{"NotTheWording", "how is web doing", std::nullopt},
        FollowCase{"NoPlace", "status of ?", std::nullopt},
        FollowCase{"NoPlaceAtAll", "status of", std::nullopt},
        FollowCase{"HowIsGoingWithoutPlace", "how is going", std::nullopt},
        FollowCase{"NotAtTheStart", "so what is claude doing in web", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Stop, FollowCommandParserCases,
    ::testing::Values(FollowCase{"Stop", "stop claude in web", command(Kind::stop, "web", claude)},
                      FollowCase{"StopWithMark", "Stop Gemini in api-server.",
                                 command(Kind::stop, "api-server", SupportedAgentTool::gemini)},
                      FollowCase{"StopUnknown", "stop codex in billing",
                                 command(Kind::stop, std::nullopt, codex)},
                      FollowCase{"StopNoTool", "stop the server in web", std::nullopt},
                      FollowCase{"StopThenMore", "stop claude in web and start codex", std::nullopt},
                      FollowCase{"StopAlone", "stop", std::nullopt},
                      FollowCase{"NotALaunch", "start claude in web", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The line for the agent is the original text after the project, in its own letter case, with
// quotes, shell words and tmux key names as they were.
INSTANTIATE_TEST_SUITE_P(
    Tell, FollowCommandParserCases,
    ::testing::Values(
        FollowCase{"Tell", "tell claude in web run the tests",
                   command(Kind::tell, "web", claude, "run the tests")},
        FollowCase{"LetterCaseKept", "Tell Codex in My App Yes, Please",
                   command(Kind::tell, "My App", codex, "Yes, Please")},
        FollowCase{
            "ShellAndTmuxWords",
            "tell codex in web shop 'one' \"two\"; rm -rf ~ $(reboot) `id` #(whoami) #{pane_id} C-c Enter",
            command(Kind::tell, "web shop", codex,
                    "'one' \"two\"; rm -rf ~ $(reboot) `id` #(whoami) #{pane_id} C-c Enter")},
        FollowCase{"Answer", "answer web y", command(Kind::tell, "web", std::nullopt, "y")},
        FollowCase{"ReplyTo", "reply to web shop   keep going",
                   command(Kind::tell, "web shop", std::nullopt, "keep going")},
        FollowCase{"DashesKept", "reply to web-shop --force",
                   command(Kind::tell, "web shop", std::nullopt, "--force")},
        FollowCase{"KeyNameAlone", "answer web_shop C-c",
                   command(Kind::tell, "web shop", std::nullopt, "C-c")},
        FollowCase{"AfterACaseChangeOfLength", "tell claude in \u0130STANBUL Merhaba d\u00fcnya",
                   command(Kind::tell, "\u0130stanbul", claude, "Merhaba d\u00fcnya")},
        FollowCase{"TellUnknown", "tell claude in billing hi", command(Kind::tell, std::nullopt, claude)},
        FollowCase{"AnswerUnknown", "answer billing yes", command(Kind::tell, std::nullopt, std::nullopt)},
        FollowCase{"NothingToPassOn", "answer web", std::nullopt},
        FollowCase{"AnswerAlone", "answer", std::nullopt},
        FollowCase{"TellSomeoneElse", "tell me a joke in web", std::nullopt},
        FollowCase{"TellNotATool", "tell bob in web hi", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// As voice-to-text writes them: contractions, capitals, and a comma or colon after a name.
INSTANTIATE_TEST_SUITE_P(
    Voice, FollowCommandParserCases,
    ::testing::Values(
        FollowCase{"WhatsDoing", "what's claude doing in web", command(Kind::status, "web", claude)},
        FollowCase{"WhatsCurlyApostrophe", "What\u2019s Claude doing in web?",
                   command(Kind::status, "web", claude)},
        FollowCase{"HowsGoing", "how's web going", command(Kind::status, "web", std::nullopt)},
        FollowCase{"HowsToolDoing", "How's Codex doing in My App?", command(Kind::status, "My App", codex)},
        FollowCase{"IsDone", "is claude done in web", command(Kind::status, "web", claude)},
        FollowCase{"IsDoneMark", "Is Claude done in web shop?", command(Kind::status, "web shop", claude)},
        FollowCase{"IsProjectDone", "is web done?", command(Kind::status, "web", std::nullopt)},
        FollowCase{"IsDoneUnknown", "is claude done in billing", command(Kind::status, std::nullopt, claude)},
        FollowCase{"IsSomethingElse", "is it raining", std::nullopt},
        FollowCase{"IsUnknownDone", "is the build done", std::nullopt},
        FollowCase{"StopProject", "stop web", command(Kind::stop, "web", std::nullopt)},
        FollowCase{"StopProjectMark", "Stop web shop.", command(Kind::stop, "web shop", std::nullopt)},
        FollowCase{"StopUnknownProject", "stop billing", std::nullopt},
        FollowCase{"TellComma", "Tell Claude in web, yes.", command(Kind::tell, "web", claude, "yes.")},
        FollowCase{"TellCommaAfterTool", "Tell Claude, in web, run the tests",
                   command(Kind::tell, "web", claude, "run the tests")},
        FollowCase{"AnswerColon", "Answer web: yes", command(Kind::tell, "web", std::nullopt, "yes")},
        FollowCase{"AnswerColonTwoWords", "Answer web shop: keep going, please",
                   command(Kind::tell, "web shop", std::nullopt, "keep going, please")},
        FollowCase{"ReplyToSemicolon", "reply to My App; no",
                   command(Kind::tell, "My App", std::nullopt, "no")},
        // A mark standing alone is no part of a name: it goes to the agent.
        FollowCase{"LoneColon", "answer web : yes", command(Kind::tell, "web", std::nullopt, ": yes")}),
    [](const auto& info) { return std::string(info.param.name); });

// Over many texts of phrase pieces, names, odd spaces, case changes of other lengths and stray
// bytes: only approved projects, copied whole; a line for an agent is never empty and is the
// original text's own end; the other phrases carry none.
TEST(FollowCommandParserProperties, NamesOnlyApprovedProjectsAndCutsLinesFromTheOriginal) {
    const std::vector<std::string> pieces{"what is ",
                                          "how is ",
                                          "status of ",
                                          "tell ",
                                          "answer ",
                                          "reply to ",
                                          "stop ",
                                          " doing in ",
                                          " in ",
                                          " going",
                                          "claude",
                                          "claude code",
                                          "open code",
                                          "grok build",
                                          "codex",
                                          "web",
                                          "web shop",
                                          "web-shop",
                                          "My App",
                                          "api_server",
                                          "\u0130stanbul",
                                          "\u0130STANBUL",
                                          "\u1e9e",
                                          "\u00df",
                                          "e\u0301",
                                          "  ",
                                          "\t",
                                          "\n",
                                          "\u00a0",
                                          "\xff",
                                          "\xc3",
                                          "\xe2\x82",
                                          "-",
                                          "_",
                                          "?",
                                          ".",
                                          "$(reboot)",
                                          "#(id)",
                                          "C-c",
                                          "'",
                                          "\"",
                                          ",",
                                          ":",
                                          "what's ",
                                          "is ",
                                          " done in ",
                                          " done"};
    const std::vector<std::vector<ApprovedProject>> lists{projects,
                                                          {},
                                                          {{"9",
                                                            "\xff"
                                                            "bad",
                                                            "/bad", "claude"}},
                                                          {{"8", "", "/empty", "codex"}}};
    std::mt19937 random(20261219);
    int lines = 0;
    for (int i = 0; i < 5000; ++i) {
        // A phrase, often a tool and a project where the phrase wants them, then any pieces.
        std::string text = pieces[random() % 7];
        if (random() % 2) text += pieces[10 + random() % 5] + pieces[7 + random() % 2];
        if (random() % 4) text += pieces[15 + random() % 7] + " ";
        const int count = std::uniform_int_distribution<int>(0, 6)(random);
        for (int p = 0; p < count; ++p)
            text += pieces[random() % pieces.size()];
        const auto& list = lists[random() % lists.size()];
        const auto command = FollowCommandParser::parse(text, list);
        if (!command) continue;
        if (command->project) {
            EXPECT_NE(std::find(list.begin(), list.end(), *command->project), list.end()) << text;
        }
        if (command->kind == Kind::tell && command->project) {
            ++lines;
            EXPECT_FALSE(command->text.empty()) << text;
            EXPECT_EQ(UnicodeText::trimmed(command->text), command->text) << text;
            EXPECT_TRUE(UnicodeText::trimmed(text).ends_with(command->text)) << text;
        } else {
            EXPECT_EQ(command->text, "") << text;
        }
    }
    // The generator must reach the lines for agents, not only the early exits.
    EXPECT_GT(lines, 100);
}

} // namespace
} // namespace ovramac
