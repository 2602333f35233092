/*
 * Pins down which texts count as allowing or denying an agent's request, asking what is waiting,
 * or resuming a session. Tables of cases go through AgentRequestCommandParser::parse with one
 * fixed list of projects, and the whole result is compared, so a wrong tool or place fails just as
 * a wrong kind does. A second group hands answerIn a FollowCommand already addressed to one agent
 * and checks whether its line is an answer. Text that is none of these is expected to give an
 * empty optional.
 */
#include "ovramac/AgentRequestCommandParser.h"

#include "fixtures/Printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ovramac {
namespace {

using Kind = AgentRequestCommand::Kind;
using Tool = SupportedAgentTool;

// "web" is also the start of "web shop", so a match that stopped at the first fitting name would
// pick the wrong project. "My App" is written "my app" in one case, which holds the match to
// ignoring case.
const std::vector<ApprovedProject> projects{
    {"1", "web", "/src/web", "claude"},
    {"2", "My App", "/src/My App", "codex"},
    {"3", "web shop", "/src/web shop", "claude"},
};

std::optional<ApprovedProject> named(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    for (const auto& project : projects)
        if (project.name == *name) return project;
    // A misspelt name in a case throws while the cases are built. Returning nothing instead would
    // quietly turn it into an expectation of no project.
    throw std::logic_error("no such project in the table");
}

// The parts are independent of each other: "allow codex in billing" expects the tool codex, no
// project, and "billing" as the place that matched none.
AgentRequestCommand command(Kind kind, std::optional<std::string_view> project = std::nullopt,
                            std::optional<Tool> tool = std::nullopt, std::string unknownPlace = {}) {
    return {kind, named(project), tool, std::move(unknownPlace)};
}

struct RequestCase {
    // Becomes the end of the test's name, so gtest needs it unique within its table and made of
    // letters, digits and underscores.
    std::string_view name;
    std::string_view text;
    std::optional<AgentRequestCommand> expected;
};

class AgentRequestCommandParsing : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AgentRequestCommandParsing, ReadsTheWholeText) {
    EXPECT_EQ(AgentRequestCommandParser::parse(GetParam().text, projects), GetParam().expected)
        << "\"" << GetParam().text << "\"";
}

// An answer has to account for the whole text: an answering word, then nothing, a tool, a project
// or both. "no thanks" leaves a word that names neither, and "yesterday" only shares its first
// letters with "yes", so both give nothing. Letter case, a closing mark and the form of the
// apostrophe make no difference.
INSTANTIATE_TEST_SUITE_P(
    Answers, AgentRequestCommandParsing,
    ::testing::Values(
        RequestCase{"Allow", "allow", command(Kind::allow)}, RequestCase{"Yes", "Yes.", command(Kind::allow)},
        RequestCase{"Approve", "APPROVE!", command(Kind::allow)},
        RequestCase{"GoAhead", "Go ahead.", command(Kind::allow)},
        RequestCase{"Deny", "deny", command(Kind::deny)}, RequestCase{"No", "No.", command(Kind::deny)},
        RequestCase{"Dont", "Don't", command(Kind::deny)},
        RequestCase{"DontCurly", "Don\u2019t.", command(Kind::deny)},
        RequestCase{"DoNot", "do not", command(Kind::deny)},
        RequestCase{"ToolInProject", "allow Claude in web", command(Kind::allow, "web", Tool::claude)},
        RequestCase{"CommaAfterWord", "Yes, Claude Code in web shop.",
                    command(Kind::allow, "web shop", Tool::claude)},
        RequestCase{"ProjectOnly", "deny my app", command(Kind::deny, "My App")},
        RequestCase{"ProjectAfterComma", "No, web.", command(Kind::deny, "web")},
        RequestCase{"InProject", "yes in web", command(Kind::allow, "web")},
        RequestCase{"ToolOnly", "approve codex", command(Kind::allow, std::nullopt, Tool::codex)},
        RequestCase{"UnknownPlace", "allow codex in billing",
                    command(Kind::allow, std::nullopt, Tool::codex, "billing")},
        RequestCase{"NotAnAnswer", "no thanks", std::nullopt},
        RequestCase{"ALaunchAfterYes", "yes start codex in web", std::nullopt},
        RequestCase{"WordStartsAnother", "yesterday", std::nullopt},
        RequestCase{"NotAtTheStart", "please allow", std::nullopt},
        RequestCase{"InWithoutPlace", "allow claude in", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Questions, AgentRequestCommandParsing,
    ::testing::Values(RequestCase{"WhatsWaiting", "what's waiting", command(Kind::whatsWaiting)},
                      RequestCase{"WhatsWaitingCurly", "What\u2019s waiting?", command(Kind::whatsWaiting)},
                      RequestCase{"WhatIsWaitingForMe", "what is waiting for me?",
                                  command(Kind::whatsWaiting)},
                      RequestCase{"WhatNeedsMe", "What needs me?", command(Kind::whatsWaiting)},
                      RequestCase{"WhatsWaitingInWeb", "what's waiting in web", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// All the words after "in" are taken as one place. "web and fix the tests" is no project's name,
// so it comes back whole as the unknown place and not as web with a prompt.
INSTANTIATE_TEST_SUITE_P(
    Resume, AgentRequestCommandParsing,
    ::testing::Values(RequestCase{"Continue", "continue claude in web",
                                  command(Kind::resume, "web", Tool::claude)},
                      RequestCase{"ContinueMark", "Continue Gemini in My App.",
                                  command(Kind::resume, "My App", Tool::gemini)},
                      RequestCase{"ResumeProject", "resume web shop", command(Kind::resume, "web shop")},
                      RequestCase{"ContinueUnknown", "continue codex in billing",
                                  command(Kind::resume, std::nullopt, Tool::codex, "billing")},
                      // No project, no session to take up; and a prompt is a launch's, not this.
                      RequestCase{"ContinueToolOnly", "continue claude", std::nullopt},
                      RequestCase{"ContinueWithWords", "continue claude in web and fix the tests",
                                  command(Kind::resume, std::nullopt, Tool::claude, "web and fix the tests")},
                      RequestCase{"ContinueAlone", "continue", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct TellCase {
    std::string_view name;
    std::string text;
    std::optional<Kind> answer;
};

class AgentRequestAnswerInTell : public ::testing::TestWithParam<TellCase> {};

TEST_P(AgentRequestAnswerInTell, IsTheAnswerToTheSameAgent) {
    const FollowCommand tell{FollowCommand::Kind::tell, projects[0], Tool::claude, GetParam().text};
    const auto answer = AgentRequestCommandParser::answerIn(tell);
    // Asserted first, so that below the case has an answer whenever the parser gave one and both
    // can be read.
    ASSERT_EQ(answer.has_value(), GetParam().answer.has_value()) << GetParam().text;
    if (answer) {
        EXPECT_EQ(*answer, command(*GetParam().answer, "web", Tool::claude));
    }
}

// "yes, and run the tests too" begins with an answer but goes on, so it is not read as one.
INSTANTIATE_TEST_SUITE_P(Lines, AgentRequestAnswerInTell,
                         ::testing::Values(TellCase{"Yes", "yes.", Kind::allow},
                                           TellCase{"GoAhead", "Go ahead!", Kind::allow},
                                           TellCase{"No", "No", Kind::deny},
                                           TellCase{"ALine", "yes, and run the tests too", std::nullopt},
                                           TellCase{"Other", "run the tests", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AgentRequestAnswerInTell, OnlyALineIsOne) {
    const FollowCommand stop{FollowCommand::Kind::stop, projects[0], Tool::claude, {}};
    EXPECT_FALSE(AgentRequestCommandParser::answerIn(stop));
}

} // namespace
} // namespace ovramac
