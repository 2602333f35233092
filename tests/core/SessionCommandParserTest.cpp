/*
 * Pins down how a spoken or typed sentence becomes a request to start an agent tool in an approved
 * project. Parameterised suites feed literal texts to the parser's separate steps: recognising
 * launch wording, normalising, spotting a place that is not a tool, and cutting out the prompt.
 * The Parse suites then run the whole path against small project lists, where tool, project and
 * prompt come out together or not at all. A seeded random test at the end checks properties of
 * whatever request comes back, not fixed answers.
 */
#include "ovramac/SessionCommandParser.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/UnicodeText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <random>

namespace ovramac {
namespace {

using Projects = std::vector<ApprovedProject>;

// The approved list of the worked examples, in list order.
const Projects examples{
    {"1", "web", "/Users/me/web", "claude"},
    {"2", "My App", "/Users/me/My App", "codex"},
    {"3", "api-server", "/Users/me/api-server", "gemini"},
};

// The view borrows its characters, which works because the rows are string literals that live as
// long as the program; a row built from a temporary std::string would dangle before the test body
// ran.
struct TextBool {
    std::string_view text;
    bool expected;
};

class LooksLikeLaunchCommand : public ::testing::TestWithParam<TextBool> {};

TEST_P(LooksLikeLaunchCommand, RecognisesTheWording) {
    EXPECT_EQ(SessionCommandParser::looksLikeLaunchCommand(GetParam().text), GetParam().expected)
        << "\"" << GetParam().text << "\"";
}

// The marker counts in any letter case and after leading white space, U+00A0 included, but not
// behind other text. Launch words count as whole words between spaces or the text's ends, so
// "restart", "Launching", "Open." and "start" before a tab all fail. Two-word forms need exactly
// one space inside: "spin-up" and "kick  off" fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, LooksLikeLaunchCommand,
    ::testing::Values(TextBool{"", false}, TextBool{"  \t\n ", false}, TextBool{"[AUTO_LAUNCH]", true},
                      TextBool{"  [auto_launch] fix the login page", true},
                      TextBool{"\u00a0[Auto_Launch]x", true}, TextBool{"Start Claude in web", true},
                      TextBool{"start", true}, TextBool{"restart the server", false},
                      TextBool{"Launching soon", false}, TextBool{"Open.", false},
                      TextBool{"Open the web project.", true}, TextBool{"please spin up codex", true},
                      TextBool{"spin-up codex", false}, TextBool{"kick  off codex", false},
                      TextBool{"KICK OFF codex", true}, TextBool{"run claude in web", false},
                      TextBool{"let's create something", true}, TextBool{"start\tclaude", false},
                      TextBool{"begin a new session now", true}, TextBool{"start a session", true},
                      TextBool{"the opened door", false}, TextBool{"İ start", true},
                      TextBool{"x [AUTO_LAUNCH]", false}, TextBool{"\xff start \xfe", true}));

struct Normalized {
    std::string_view text;
    std::string_view expected;
};

class NormalizeSpokenText : public ::testing::TestWithParam<Normalized> {};

TEST_P(NormalizeSpokenText, LowersAndCollapsesAtSpacesOnly) {
    EXPECT_EQ(SessionCommandParser::normalizeSpokenText(GetParam().text), GetParam().expected);
}

// Hyphens and underscores count as spaces, and runs shrink to one: the five separators in "a - _
// b" become a single space. Tabs, line breaks, U+00A0 and full stops are left alone, so "web."
// stays different from "web". Lower-casing does not turn "ß" into "ss".
INSTANTIATE_TEST_SUITE_P(Texts, NormalizeSpokenText,
                         ::testing::Values(Normalized{"", ""}, Normalized{"   ", ""},
                                           Normalized{"  Start  Claude  ", "start claude"},
                                           Normalized{"api-server", "api server"},
                                           Normalized{"My_App", "my app"}, Normalized{"a - _ b", "a b"},
                                           Normalized{"web.", "web."}, Normalized{"a\tb\nc", "a\tb\nc"},
                                           Normalized{"STRASSE Straße", "strasse straße"},
                                           Normalized{"\u00a0x", "\u00a0x"}));

class MentionsUnknownProject : public ::testing::TestWithParam<TextBool> {};

TEST_P(MentionsUnknownProject, TellsPlacesFromTools) {
    EXPECT_EQ(SessionCommandParser::mentionsUnknownProject(GetParam().text), GetParam().expected)
        << GetParam().text;
}

// A place is what follows " in ", or " on " when there is no " in "; that is why "on the repo in
// gemini" gives false. It is unknown unless it starts with a tool's spoken name as whole words:
// "claude code please now" is still a tool, while "grokbuild" and "claudette" are places. "start
// codex in" lacks the trailing space and names no place.
INSTANTIATE_TEST_SUITE_P(
    Texts, MentionsUnknownProject,
    ::testing::Values(TextBool{"launch codex", false}, TextBool{"launch codex in the billing repo", true},
                      TextBool{"launch codex on the backend", true},
                      TextBool{"start a new session in claude code", false},
                      TextBool{"start a session in claude code please now", false},
                      TextBool{"start in grok build", false}, TextBool{"start in grokbuild", true},
                      TextBool{"start in claudette", true},
                      // Only the first " in " counts, even with an " on " after it.
                      TextBool{"start codex in claude on the billing repo", false},
                      TextBool{"start codex on the repo in gemini", false},
                      TextBool{"start codex in ", false}, TextBool{"start codex in", false}));

struct PlaceWords {
    std::string_view text;
    // Empty when the command names no place or only a tool, so a caller can tell that from a place
    // with words to show.
    std::optional<std::string_view> expected;
};

class UnknownProjectWords : public ::testing::TestWithParam<PlaceWords> {};

// The words a refusal names: those of the place the command named, never a tool's.
TEST_P(UnknownProjectWords, AreThePlacesWordsWithoutTheLeadingThe) {
    const auto words = SessionCommandParser::unknownProjectWords(GetParam().text);
    EXPECT_EQ(words ? std::optional<std::string_view>(*words) : std::nullopt, GetParam().expected)
        << GetParam().text;
}

// At most two words are kept, after one leading "the": "the big old billing repo" becomes "big
// old". That "the" is dropped only as a whole word, so "theatre" survives, while "in the" leaves
// nothing and gives no words.
INSTANTIATE_TEST_SUITE_P(Texts, UnknownProjectWords,
                         ::testing::Values(PlaceWords{"launch codex in the billing repo", "billing repo"},
                                           PlaceWords{"launch codex on backend", "backend"},
                                           PlaceWords{"start codex in the big old billing repo", "big old"},
                                           PlaceWords{"start codex in theatre", "theatre"},
                                           PlaceWords{"launch codex", std::nullopt},
                                           PlaceWords{"start a session in claude code", std::nullopt},
                                           PlaceWords{"start codex in the", std::nullopt},
                                           PlaceWords{"start codex in ", std::nullopt}));

struct PromptCase {
    std::string_view trimmed;
    std::optional<std::string_view> expected;
};

class ExtractInitialPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(ExtractInitialPrompt, CutsAfterTheFirstSeparatorThatLeavesText) {
    const auto& c = GetParam();
    // Separators are found in the lower-cased copy and the prompt is cut from the original, so
    // "AND HAVE IT" is recognised and "Fix The Tests" keeps its capitals. The copy must come from
    // the same text, or the cut would not correspond.
    const auto prompt =
        SessionCommandParser::extractInitialPrompt(c.trimmed, UnicodeText::lowercased(c.trimmed));
    EXPECT_EQ(prompt, c.expected ? std::optional<std::string>(*c.expected) : std::nullopt) << c.trimmed;
}

// Separators are tried in a fixed order, not by position: in "and fix the path to the api" the "
// to " is taken although " and " comes earlier, which leaves "the api". One without text after it
// is passed over, so "and just" falls back to " and " and gives "just". In the length cases "İİİ"
// is six bytes but nine once lower-cased, so a byte offset carried over unchanged would land three
// bytes too far on.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractInitialPrompt,
    ::testing::Values(
        PromptCase{"start claude in web and ask it to fix the tests", "fix the tests"},
        PromptCase{"start claude in web and ask it to Fix The Tests", "Fix The Tests"},
        PromptCase{"start claude in web and fix the path to the api", "the api"},
        PromptCase{"start claude in web to", std::nullopt},
        PromptCase{"Start Claude in Web and ask it to", "ask it to"},
        PromptCase{"start claude in web and  ask it to fix", "fix"},
        PromptCase{"start claude in web AND HAVE IT run the linter", "run the linter"},
        PromptCase{"start claude in web and just get it to tidy up", "tidy up"},
        PromptCase{"start claude in web and just", "just"}, PromptCase{"open web", std::nullopt},
        // Lower-casing lengthens "İ" and shortens "ẞ": the cut must still land after the separator.
        PromptCase{"İİİ start claude in web and ask it to Fix İt", "Fix İt"},
        PromptCase{"ẞẞ start claude and tell it to Grüße senden", "Grüße senden"},
        PromptCase{"ΣΊΣΥΦΟΣ to Push The Stone", "Push The Stone"},
        PromptCase{"\xff start to \xfe keep", "\xfe keep"}));

// What a request says, in a form that prints well.
struct Summary {
    std::string tool;
    std::string project;
    std::optional<std::string> prompt;
    bool operator==(const Summary&) const = default;
};

// GoogleTest finds this by argument-dependent lookup for its failure messages. The quotes keep an
// empty prompt distinguishable from "no prompt".
std::ostream& operator<<(std::ostream& out, const Summary& s) {
    return out << "{" << s.tool << ", " << s.project << ", "
               << (s.prompt ? "\"" + *s.prompt + "\"" : "no prompt") << "}";
}

std::optional<Summary> summary(const std::optional<LaunchRequest>& request) {
    if (!request) return std::nullopt;
    // Only the project's name is taken; the test that uses this checks the rest by looking the
    // whole project up in the list.
    return Summary{request->tool, request->project.name, request->initialPrompt};
}

struct ParseCase {
    std::string_view text;
    // A copy for each row, so a row can name a shared table or write {} for no approved projects.
    Projects projects;
    std::optional<Summary> expected;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, GivesTheExpectedRequest) {
    const auto& c = GetParam();
    const auto request = SessionCommandParser::parse(c.text, c.projects);
    EXPECT_EQ(summary(request), c.expected) << "\"" << c.text << "\"";
    if (request) {
        // The request carries a whole copy of an approved project.
        EXPECT_NE(std::find(c.projects.begin(), c.projects.end(), request->project), c.projects.end());
    }
}

// The tool is the one named in the text, else the project's own: "open the api_server project"
// gives gemini. The project is the one named, else the first in the list, as in "launch codex";
// but a place that is neither project nor tool refuses the command instead of falling back. "start
// the tests" names neither and is refused. After the marker the remaining text is the prompt, so
// "use codex to fix the build" is not cut at " to ".
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Parse,
    ::testing::Values(
        ParseCase{"Start Claude in my app and ask it to fix the tests", examples,
                  Summary{"claude", "My App", "fix the tests"}},
        ParseCase{"open the api_server project", examples, Summary{"gemini", "api-server", std::nullopt}},
        ParseCase{"launch codex", examples, Summary{"codex", "web", std::nullopt}},
        ParseCase{"launch codex in the billing repo", examples, std::nullopt},
        ParseCase{"start a new session in claude code", examples, Summary{"claude", "web", std::nullopt}},
        ParseCase{"start the tests", examples, std::nullopt},
        ParseCase{"[AUTO_LAUNCH] The login page on web is broken", examples,
                  Summary{"claude", "web", "The login page on web is broken"}},
        ParseCase{"[AUTO_LAUNCH] use codex to fix the build", examples,
                  Summary{"codex", "web", "use codex to fix the build"}}));

// The name "web" lies inside "web app", so list order alone would pick the wrong one for "open web
// app"; the longer matching name has to win.
const Projects webAndWebApp{{"1", "web", "/w", "claude"}, {"2", "web app", "/wa", "codex"}};
// Both names have five letters, so length cannot decide between them and list order does.
const Projects sameLength{{"1", "alpha", "/a", "claude"}, {"2", "bravo", "/b", "codex"}};
// In the first row that uses this list the longest name stands in the prompt, so choosing by
// length over the whole text would give "infrastructure" where "web" is expected.
const Projects webInfrastructureApi{
    {"1", "web", "/w", "claude"}, {"2", "infrastructure", "/i", "claude"}, {"3", "api", "/a", "claude"}};
const Projects myApp{{"1", "My_App", "/m", "codex"}};
// "cursor" is a command name, not a tool id, so this default cannot be used and claude takes its
// place.
const Projects cursorDefault{{"1", "My App", "/m", "cursor"}};
// "--" normalises to an empty string, which a substring search would find in any text. Such a name
// must not match, or "open the thing" would start codex there.
const Projects emptyName{{"1", "--", "/e", "codex"}, {"2", "web", "/w", "gemini"}};
// Counted in user-perceived characters, "ééé" (three, six bytes decomposed) is shorter than "abcd".
const Projects graphemes{{"1", "abcd", "/x", "codex"}, {"2", "e\u0301e\u0301e\u0301", "/y", "gemini"}};

// The text before the prompt is searched for a project first, and the prompt only when that finds
// none. The tool is looked for in the whole text by alias order, so "start codex and claude in
// web" starts claude. The wording accepted here differs from looksLikeLaunchCommand: "run claude
// in web" is not launch wording there but gives a request here, and "create a claude session in
// web" is refused here though "create" counts there.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Parse,
    ::testing::Values(
        ParseCase{"[AUTO_LAUNCH]", examples, std::nullopt},
        ParseCase{"[AUTO_LAUNCH]   \n", examples, std::nullopt},
        ParseCase{"[auto_launch] fix it", examples, Summary{"claude", "web", "fix it"}},
        ParseCase{"  [Auto_Launch]\tmake My App faster  ", examples,
                  Summary{"codex", "My App", "make My App faster"}},
        ParseCase{"[AUTO_LAUNCH] do something", examples, Summary{"claude", "web", "do something"}},
        ParseCase{"[AUTO_LAUNCH] do something", {}, std::nullopt},
        // The marker is 13 user-perceived characters: a combining mark after "]" goes with it.
        ParseCase{"[AUTO_LAUNCH]\u0301 fix", examples, Summary{"claude", "web", "fix"}},
        ParseCase{"restart web", examples, Summary{"claude", "web", std::nullopt}},
        ParseCase{"create a claude session in web", examples, std::nullopt},
        ParseCase{"run claude in web", examples, Summary{"claude", "web", std::nullopt}},
        ParseCase{"open web app", webAndWebApp, Summary{"codex", "web app", std::nullopt}},
        ParseCase{"open web", webAndWebApp, Summary{"claude", "web", std::nullopt}},
        // Both named: the earlier in the list wins, unless only one is named before the prompt.
        ParseCase{"open bravo alpha", sameLength, Summary{"claude", "alpha", std::nullopt}},
        ParseCase{"open bravo and alpha", sameLength, Summary{"codex", "bravo", "alpha"}},
        // The project comes from the command; the prompt names one only when the command does not.
        ParseCase{"start claude in web and ask it to delete the infrastructure notes", webInfrastructureApi,
                  Summary{"claude", "web", "delete the infrastructure notes"}},
        ParseCase{"start claude and ask it to fix the infrastructure", webInfrastructureApi,
                  Summary{"claude", "infrastructure", "fix the infrastructure"}},
        ParseCase{"[AUTO_LAUNCH] in web, delete the infrastructure notes", webInfrastructureApi,
                  Summary{"claude", "infrastructure", "in web, delete the infrastructure notes"}},
        ParseCase{"start codex in my-app", myApp, Summary{"codex", "My_App", std::nullopt}},
        ParseCase{"start claude in my app", examples, Summary{"claude", "My App", std::nullopt}},
        ParseCase{"open my app", examples, Summary{"codex", "My App", std::nullopt}},
        ParseCase{"open my app", cursorDefault, Summary{"claude", "My App", std::nullopt}},
        ParseCase{"start codex and claude in web", examples, Summary{"claude", "web", "claude in web"}},
        ParseCase{"launch codex on the backend", examples, std::nullopt},
        ParseCase{"start claude in web to", examples, Summary{"claude", "web", std::nullopt}},
        ParseCase{"Start Claude in Web and ask it to   ", examples, Summary{"claude", "web", "ask it to"}},
        ParseCase{"start claude in web and ask it to Fix The Tests", examples,
                  Summary{"claude", "web", "Fix The Tests"}},
        ParseCase{"start claude in web and  ask it to fix", examples, Summary{"claude", "web", "fix"}},
        // A plain substring test: "api" would match "rapid"; here "web" matches "cobweb".
        ParseCase{"start gemini in cobwebs", examples, Summary{"gemini", "web", std::nullopt}},
        ParseCase{"open the thing", emptyName, std::nullopt},
        // "--" normalises away, leaving no place after "in": the first project.
        ParseCase{"launch codex in --", emptyName, Summary{"codex", "--", std::nullopt}},
        ParseCase{"open abcd e\u0301e\u0301e\u0301", graphemes, Summary{"codex", "abcd", std::nullopt}},
        ParseCase{"İİ start claude in web and ask it to Fix İt", examples,
                  Summary{"claude", "web", "Fix İt"}},
        ParseCase{"start claude in web", {}, std::nullopt}, ParseCase{"launch codex", {}, std::nullopt},
        ParseCase{"", examples, std::nullopt}, ParseCase{"\xff\xfe start \xc3", examples, std::nullopt}));

// Random texts built from the pieces commands are made of, plus noise, must never break the
// guarantees callers rely on.
TEST(ParseProperties, EveryRequestNamesAnApprovedProjectAKnownToolAndATrimmedPrompt) {
    // Some pieces carry their own spaces, so joining them yields both complete separators and near
    // misses. Truncated UTF-8 and letters that change length in lower case put wrong offsets under
    // strain.
    const std::vector<std::string> pieces{"start ",
                                          "launch ",
                                          "open ",
                                          "run ",
                                          "spin up ",
                                          "kick off ",
                                          "new session ",
                                          "[AUTO_LAUNCH]",
                                          "[auto_launch] ",
                                          "claude",
                                          "claude code",
                                          "codex",
                                          "grok build",
                                          "cursor",
                                          "gemini",
                                          "open code",
                                          "anti gravity",
                                          "agy",
                                          " in ",
                                          " on ",
                                          " and ask it to ",
                                          " to ",
                                          " and ",
                                          " and just ",
                                          "web",
                                          "My App",
                                          "api-server",
                                          "api_server",
                                          "  ",
                                          "\t",
                                          "\n",
                                          "\r\n",
                                          "\u00a0",
                                          "\u2028",
                                          "İ",
                                          "ẞ",
                                          "ß",
                                          "é",
                                          "e\u0301",
                                          "日本語",
                                          "🙂",
                                          "\xff",
                                          "\xc3",
                                          "\xe2\x82",
                                          "-",
                                          "_",
                                          ".",
                                          "fix the tests",
                                          "Fix The Build",
                                          "the repo"};
    // The last list has invalid UTF-8 in both the name and the default tool. Its name is written
    // as two literals because b, a and d are hex digits and would otherwise be read into the
    // "\xff" escape.
    const std::vector<Projects> lists{examples,
                                      webAndWebApp,
                                      {},
                                      emptyName,
                                      graphemes,
                                      Projects{{"9",
                                                "\xff"
                                                "bad",
                                                "/bad", "\xfe"}}};
    // A fixed seed makes the sequence repeat from run to run, so a failure can be reproduced.
    std::mt19937 random(20261219);
    int requests = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 10)(random);
        for (int p = 0; p < count; ++p)
            text += pieces[random() % pieces.size()];
        const auto& projects = lists[random() % lists.size()];

        const auto request = SessionCommandParser::parse(text, projects);
        SessionCommandParser::looksLikeLaunchCommand(text);
        // A refusal is a valid answer to random text, and the checks below need a request.
        if (!request) continue;
        ++requests;
        EXPECT_NE(std::find(projects.begin(), projects.end(), request->project), projects.end()) << text;
        // fromRawValue takes exact ids only, so an unusable default, such as the "\xfe" in the
        // last list, must have been replaced before the request was made.
        EXPECT_TRUE(SupportedAgentTool::fromRawValue(request->tool).has_value()) << text;
        if (request->initialPrompt) {
            EXPECT_FALSE(request->initialPrompt->empty()) << text;
            EXPECT_EQ(UnicodeText::trimmed(*request->initialPrompt), *request->initialPrompt) << text;
        }
    }
    // The generator must reach the interesting paths, not only the early exits.
    EXPECT_GT(requests, 500);
}

} // namespace
} // namespace ovramac
