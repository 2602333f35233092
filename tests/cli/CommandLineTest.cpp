/*
 * Tests the parser that turns the words after the program's name into an AppCommand, or into a
 * one-line error that may come with a usage text. Two tables of rows feed one parameterised test,
 * and small builders make the command a row expects. A row that parses is also turned back into
 * words and parsed again. Separate tests check that a far-off word gets no suggestion, that the
 * usage of each listed topic agrees with the whole usage, and that a key given as an argument is
 * not repeated.
 */
#include "ovramac/cli/CommandLine.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using Verb = AppCommand::Verb;

// Members not named here keep AppCommand's defaults. An empty tool stands for no --tool on the
// command line, as the Add row shows against AddWithTool.
AppCommand make(Verb verb, std::string project = {}, std::string tool = {}) {
    AppCommand command;
    command.verb = verb;
    command.project = std::move(project);
    command.tool = std::move(tool);
    return command;
}
// Takes the command by value and hands back the changed copy, so a row can be written as one
// expression. The change is a plain function pointer: a lambda converts to it only if it captures
// nothing, which is why the values are spelled out inside the lambdas.
AppCommand with(AppCommand command, void (*change)(AppCommand&)) {
    change(command);
    return command;
}
// The topic is the verb, with its action behind a space if there is one: "projects add --help"
// expects the topic "projects add", and "help projects default" expects "projects default". Plain
// "help" and "--help" leave the topic at its default, so their rows use make() instead.
AppCommand helpOn(std::string topic) {
    auto command = make(Verb::help);
    command.topic = std::move(topic);
    return command;
}
// The project is fixed to "web", so a row that uses this must launch that name. The prompt is
// optional because no prompt and an empty one differ: "launch web --" expects nullopt, while the
// same words followed by an empty one expect "".
AppCommand launch(std::string tool, std::optional<std::string> prompt) {
    auto command = make(Verb::launch, "web", std::move(tool));
    command.prompt = std::move(prompt);
    return command;
}

// One command line and what must come of it. If expected holds a command, the row's error and
// usage are not looked at; if it is nullopt, they describe the refusal.
struct ParseCase {
    // Becomes the last part of the test's name, so gtest needs it to be unique within its table
    // and made of letters, digits or underscores.
    std::string name;
    // Already split as a shell would hand them over, with nothing left to expand: "$(x)" is four
    // plain characters here.
    std::vector<std::string> arguments;
    std::optional<AppCommand> expected;
    std::string error;      // a part of the one line, when nothing parses
    std::string usage = {}; // a part of the usage said with it; empty: none is said
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheCommandOrOneLine) {
    const auto& c = GetParam();
    const auto parsed = CommandLine::parse(c.arguments);
    // Comparing the optionals covers both outcomes: nullopt equals only nullopt, so a row that
    // must be refused fails if any command comes back.
    EXPECT_EQ(parsed.command, c.expected);
    if (c.expected) {
        EXPECT_EQ(parsed.error, "");
        // What is sent to a running instance parses back into the same command.
        EXPECT_EQ(CommandLine::parse(CommandLine::arguments(*c.expected)).command, c.expected);
    } else {
        // Only a part is compared, so a row names just the words that matter: "needs a folder" is
        // enough for AddNoFolder. An empty part would be found in any text, so a row that expects
        // a refusal has to give one.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        // No line break is allowed, not even at the end.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        // Leaving the usage out of a row is a check too, as the parser must then give none.
        // DefaultUnknownTool expects no usage, while DefaultNoTool, which lacks a word, expects
        // the lines of "projects default".
        if (c.usage.empty()) {
            EXPECT_EQ(parsed.usage, "");
        } else {
            EXPECT_TRUE(parsed.usage.starts_with("usage: ovramac ")) << parsed.usage;
            EXPECT_NE(parsed.usage.find(c.usage), std::string::npos) << parsed.usage;
        }
    }
}

// The plain forms of the verbs and common mistakes with them. LaunchPrompt shows how words are
// shared out: "web" is the project, "--tool codex" gives the tool, and the three words left are
// joined with single spaces to "fix the tests". Tool ids are matched with their case, so "Claude"
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Verbs, CommandLineParse,
    ::testing::Values(
        ParseCase{"Tray", {}, make(Verb::run), ""},
        ParseCase{"Headless",
                  {"--headless", "--verbose"},
                  with(make(Verb::run), [](AppCommand& c) { c.headless = c.verbose = true; }),
                  ""},
        ParseCase{"Help", {"--help"}, make(Verb::help), ""},
        ParseCase{"HelpWord", {"help"}, make(Verb::help), ""},
        ParseCase{"Version", {"--version"}, make(Verb::version), ""},
        ParseCase{"Quit", {"quit"}, make(Verb::quit), ""},
        ParseCase{"QuitExtra", {"quit", "now"}, std::nullopt, "unexpected 'now' after quit", "ovramac quit"},
        ParseCase{
            "VersionWithMore", {"--version", "--headless"}, std::nullopt, "--version takes nothing else"},
        ParseCase{"UnknownOption", {"--tray"}, std::nullopt, "unknown option '--tray'"},
        ParseCase{"UnknownCommand", {"start"}, std::nullopt, "unknown command 'start'"},
        ParseCase{"Status", {"status"}, make(Verb::status), ""},
        ParseCase{"StatusJson",
                  {"status", "--json"},
                  with(make(Verb::status), [](AppCommand& c) { c.json = true; }),
                  ""},
        ParseCase{"StatusExtra", {"status", "now"}, std::nullopt, "unexpected 'now'", "status [--json]"},
        ParseCase{"List", {"projects", "list"}, make(Verb::listProjects), ""},
        ParseCase{"ListJson",
                  {"projects", "list", "--json"},
                  with(make(Verb::listProjects), [](AppCommand& c) { c.json = true; }),
                  ""},
        ParseCase{"ProjectsAlone", {"projects"}, std::nullopt, "projects needs", "projects remove"},
        ParseCase{"ProjectsUnknown",
                  {"projects", "rename", "a"},
                  std::nullopt,
                  "unknown projects action 'rename'",
                  "projects add"},
        ParseCase{"Add", {"projects", "add", "/src/web"}, make(Verb::addProject, "/src/web"), ""},
        ParseCase{"AddWithTool",
                  {"projects", "add", "/src/web", "--tool", "grok-build"},
                  make(Verb::addProject, "/src/web", "grok-build"),
                  ""},
        ParseCase{"AddUnknownTool",
                  {"projects", "add", "/src/web", "--tool", "Claude"},
                  std::nullopt,
                  "unknown tool 'Claude'"},
        ParseCase{"AddNoFolder", {"projects", "add"}, std::nullopt, "needs a folder", "projects add PATH"},
        ParseCase{"AddOptionAsFolder",
                  {"projects", "add", "--tool", "codex"},
                  std::nullopt,
                  "needs a folder",
                  "projects add PATH"},
        ParseCase{"AddToolWithoutId",
                  {"projects", "add", "/a", "--tool"},
                  std::nullopt,
                  "--tool needs a tool id",
                  "projects add PATH"},
        ParseCase{"Remove", {"projects", "remove", "R&D"}, make(Verb::removeProject, "R&D"), ""},
        ParseCase{
            "RemoveTwo", {"projects", "remove", "a", "b"}, std::nullopt, "unexpected 'b'", "projects remove"},
        ParseCase{"Default",
                  {"projects", "default", "web", "codex"},
                  make(Verb::setDefaultTool, "web", "codex"),
                  ""},
        ParseCase{"DefaultNoTool",
                  {"projects", "default", "web"},
                  std::nullopt,
                  "needs a project name or id and a tool",
                  "projects default"},
        ParseCase{
            "DefaultUnknownTool", {"projects", "default", "web", "vim"}, std::nullopt, "unknown tool 'vim'"},
        ParseCase{"SetSwitch",
                  {"set", "voice-launcher", "off"},
                  with(make(Verb::set),
                       [](AppCommand& c) {
                           // The name is kept as it was typed. In the runner's tests the same word
                           // reaches the target as remoteLauncherEnabled, so the translation comes
                           // after parsing.
                           c.setting = "voice-launcher";
                           // The value stays text, since the same member also has to hold the
                           // terminal's words.
                           c.value = "off";
                       }),
                  ""},
        ParseCase{"SetTerminal",
                  {"set", "terminal", "tmux"},
                  with(make(Verb::set),
                       [](AppCommand& c) {
                           // The terminal has words of its own: auto, window and tmux are named as
                           // its choices and "on" is refused, just as "yes" is refused for a
                           // switch.
                           c.setting = "terminal";
                           c.value = "tmux";
                       }),
                  ""},
        ParseCase{"SetBadSwitch", {"set", "keep-awake", "yes"}, std::nullopt, "on or off"},
        ParseCase{"SetBadTerminal", {"set", "terminal", "on"}, std::nullopt, "auto, window or tmux"},
        ParseCase{"SetUnknown", {"set", "volume", "on"}, std::nullopt, "unknown setting 'volume'"},
        ParseCase{"SetMissingValue",
                  {"set", "keep-awake"},
                  std::nullopt,
                  "needs a setting and a value",
                  "set terminal auto|window|tmux"},
        ParseCase{"Launch", {"launch", "web"}, make(Verb::launch, "web"), ""},
        ParseCase{"LaunchPrompt",
                  {"launch", "web", "--tool", "codex", "fix", "the", "tests"},
                  with(make(Verb::launch, "web", "codex"), [](AppCommand& c) { c.prompt = "fix the tests"; }),
                  ""},
        // After the name, a dash starts a prompt only behind "--".
        ParseCase{"LaunchDashPrompt",
                  {"launch", "web", "--", "-rf", "$(x)"},
                  with(make(Verb::launch, "web"), [](AppCommand& c) { c.prompt = "-rf $(x)"; }),
                  ""},
        ParseCase{"LaunchEmptyPrompt",
                  {"launch", "web", "--", ""},
                  with(make(Verb::launch, "web"), [](AppCommand& c) { c.prompt = ""; }),
                  ""},
        ParseCase{
            "LaunchUnknownTool", {"launch", "web", "--tool", "emacs"}, std::nullopt, "unknown tool 'emacs'"},
        ParseCase{"LaunchNoName", {"launch"}, std::nullopt, "launch needs a project", "launch NAME|ID"},
        ParseCase{"SetStartAtLogin",
                  {"set", "start-at-login", "on"},
                  with(make(Verb::set),
                       [](AppCommand& c) {
                           // A switch like voice-launcher; the round trip must bring back both its
                           // name and its value.
                           c.setting = "start-at-login";
                           c.value = "on";
                       }),
                  ""},
        ParseCase{"Connect",
                  {"connect", "https://ovra.example"},
                  with(make(Verb::connect), [](AppCommand& c) { c.url = "https://ovra.example"; }),
                  ""},
        ParseCase{"ConnectWithoutAddress",
                  {"connect"},
                  std::nullopt,
                  "connect needs the server address",
                  "connect URL"},
        ParseCase{"ConnectOptionAsAddress",
                  {"connect", "--key"},
                  std::nullopt,
                  "connect needs the server address",
                  "connect URL"},
        // A key among the arguments would be in every user's ps: refused, and not repeated back.
        ParseCase{"ConnectKeyAsArgument",
                  {"connect", "https://ovra.example", "k-secret"},
                  std::nullopt,
                  "never from arguments",
                  "connect URL"}),
    [](const auto& info) { return info.param.name; });

// An option a verb does not know is refused with its usage, never taken as a word of a prompt or a
// name; "--" ends the options; every verb has its --help; a mistyped word is told its nearest.
INSTANTIATE_TEST_SUITE_P(
    Strict, CommandLineParse,
    ::testing::Values(
        ParseCase{"LaunchUnknownOption",
                  {"launch", "web", "--prompt", "hi there"},
                  std::nullopt,
                  "unknown option '--prompt' for launch",
                  "launch NAME|ID [--tool ID] [--] [PROMPT...]"},
        ParseCase{"LaunchShortOption",
                  {"launch", "web", "fix", "-x"},
                  std::nullopt,
                  "unknown option '-x'",
                  "launch"},
        ParseCase{"LaunchToolAfterThePrompt",
                  {"launch", "web", "fix", "--tool", "codex"},
                  launch("codex", "fix"),
                  ""},
        ParseCase{"LaunchToolJoined", {"launch", "web", "--tool=codex"}, launch("codex", std::nullopt), ""},
        ParseCase{"LaunchOptionsAfterDashes",
                  {"launch", "web", "--", "--tool", "codex", "--help"},
                  launch("", "--tool codex --help"),
                  ""},
        ParseCase{"LaunchToolTwice",
                  {"launch", "web", "--tool", "codex", "--tool=claude"},
                  std::nullopt,
                  "--tool is given twice",
                  "launch"},
        ParseCase{"LaunchDashesAlone", {"launch", "web", "--"}, launch("", std::nullopt), ""},
        ParseCase{"LaunchToolBeforeDashes",
                  {"launch", "web", "--tool", "--", "x"},
                  std::nullopt,
                  "--tool needs a tool id",
                  "launch"},
        ParseCase{
            "NameBehindDashes", {"projects", "remove", "--", "-old"}, make(Verb::removeProject, "-old"), ""},
        ParseCase{"StatusNearOption",
                  {"status", "--jsno"},
                  std::nullopt,
                  "unknown option '--jsno' for status: did you mean --json?",
                  "status [--json]"},
        ParseCase{
            "FlagWithAValue", {"agents", "--json=yes"}, std::nullopt, "--json takes no value", "agents"},
        ParseCase{"AttachOption",
                  {"attach", "--tool", "codex"},
                  std::nullopt,
                  "unknown option '--tool' for attach",
                  "attach"},
        ParseCase{
            "QuitOption", {"quit", "--force"}, std::nullopt, "unknown option '--force' for quit", "quit"},
        ParseCase{
            "ListOption", {"projects", "list", "--all"}, std::nullopt, "for projects list", "projects list"},
        ParseCase{"StatusHelp", {"status", "--help"}, helpOn("status"), ""},
        ParseCase{"AgentsHelp", {"agents", "-h"}, helpOn("agents"), ""},
        ParseCase{"ProjectsHelp", {"projects", "--help"}, helpOn("projects"), ""},
        ParseCase{"AddHelp", {"projects", "add", "--help"}, helpOn("projects add"), ""},
        ParseCase{"SetHelp", {"set", "--help"}, helpOn("set"), ""},
        ParseCase{"ConnectHelp", {"connect", "--help"}, helpOn("connect"), ""},
        ParseCase{"QuitHelp", {"quit", "--help"}, helpOn("quit"), ""},
        ParseCase{"AttachHelp", {"attach", "--help"}, helpOn("attach"), ""},
        // Help is what was asked for, whatever else is wrong.
        ParseCase{"HelpAmongErrors", {"launch", "web", "--prompt", "x", "--help"}, helpOn("launch"), ""},
        ParseCase{"HelpVerb", {"help", "set"}, helpOn("set"), ""},
        ParseCase{"HelpOnAnAction", {"help", "projects", "default"}, helpOn("projects default"), ""},
        ParseCase{"HelpOnHelp", {"help", "--help"}, helpOn("help"), ""},
        ParseCase{"HelpOnNothingKnown",
                  {"help", "stats"},
                  std::nullopt,
                  "unknown command 'stats': did you mean status?",
                  "help"},
        ParseCase{"VerbSwapped", {"stauts"}, std::nullopt, "unknown command 'stauts': did you mean status?"},
        ParseCase{"VerbMissingALetter", {"lanch", "web"}, std::nullopt, "did you mean launch?"},
        ParseCase{"VerbBegun", {"proj", "list"}, std::nullopt, "did you mean projects?"},
        ParseCase{"ActionNear",
                  {"projects", "lst"},
                  std::nullopt,
                  "unknown projects action 'lst' (list, add, remove, default): did you mean list?",
                  "projects list"},
        ParseCase{"SettingNear", {"set", "keep-awak", "on"}, std::nullopt, "did you mean keep-awake?"},
        ParseCase{"TopOptionNear",
                  {"--headles"},
                  std::nullopt,
                  "unknown option '--headles': did you mean --headless?"}),
    [](const auto& info) { return info.param.name; });

// A word far from every verb is told no guess.
TEST(CommandLineNearest, AWordFarFromEveryVerbGetsNoGuess) {
    // The errors are compared whole, so a suggestion added at the end would fail the test. "start"
    // is the close one: it shares its first three letters with "status" and still must get no
    // guess, whereas rows above expect "stats" and "stauts" to be answered with status.
    for (const std::string word : {"frobnicate", "go", "x", "start", "rm"}) {
        const auto parsed = CommandLine::parse({word});
        EXPECT_EQ(parsed.error, "unknown command '" + word + "'");
    }
}

// Each verb's usage is its lines of the whole usage.
TEST(CommandLineUsage, EachVerbsUsageIsPartOfTheWhole) {
    const auto all = CommandLine::usage();
    // A topic can be a verb or a verb with its action: "projects" asks for the usage of the whole
    // verb, "projects add" for that of one action.
    for (const std::string topic : {"status", "projects", "projects add", "set", "launch", "connect", "quit",
                                    "agents", "attach", "help"}) {
        const auto usage = CommandLine::usage(topic);
        // Only the verb is compared: for "projects add" the space is at 8 and substr leaves
        // "projects"; for "status" find gives npos and the whole word stays. ASSERT stops the test
        // on a wrong start, because the loop below skips the first seven characters unseen.
        ASSERT_TRUE(usage.starts_with("usage: ovramac " + topic.substr(0, topic.find(' ')))) << usage;
        std::size_t at = 0;
        // Here at is the start of the current line and end is its line break; a line counts once
        // its line break is found.
        for (std::size_t end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1) {
            // Drops the first seven characters, the width of "usage: ", so a line is found in the
            // whole usage whatever stands in front of it there. For a first line "usage: ovramac
            // status [--json]", at is 0 and end is 30, and the 23 characters from 7 on are
            // "ovramac status [--json]".
            const auto line = usage.substr(at + 7, end - at - 7);
            EXPECT_NE(all.find(line), std::string::npos) << topic << ": " << line;
        }
    }
}

// The ConnectKeyAsArgument row checks what the error says; this checks what it must leave out.
// Other verbs quote a surplus word, as in "unexpected 'now' after quit", so connect needs a
// message of its own: a quoted key would be shown on the screen.
TEST(CommandLineConnect, AKeyGivenAsAnArgumentIsNotSaidBack) {
    const auto parsed = CommandLine::parse({"connect", "https://ovra.example", "k-secret-1"});
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.error.find("k-secret-1"), std::string::npos) << parsed.error;
}

} // namespace
} // namespace ovramac
