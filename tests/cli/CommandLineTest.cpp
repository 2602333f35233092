#include "ovramac/cli/CommandLine.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using Verb = AppCommand::Verb;

AppCommand make(Verb verb, std::string project = {}, std::string tool = {}) {
    AppCommand command;
    command.verb = verb;
    command.project = std::move(project);
    command.tool = std::move(tool);
    return command;
}
AppCommand with(AppCommand command, void (*change)(AppCommand&)) {
    change(command);
    return command;
}

struct ParseCase {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<AppCommand> expected;
    std::string error; // a part of the one line, when nothing parses
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheCommandOrOneLine) {
    const auto& c = GetParam();
    const auto parsed = CommandLine::parse(c.arguments);
    EXPECT_EQ(parsed.command, c.expected);
    if (c.expected) {
        EXPECT_EQ(parsed.error, "");
        // What is sent to a running instance parses back into the same command.
        EXPECT_EQ(CommandLine::parse(CommandLine::arguments(*c.expected)).command, c.expected);
    } else {
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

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
        ParseCase{"QuitExtra", {"quit", "now"}, std::nullopt, "unexpected 'now' after quit"},
        ParseCase{
            "VersionWithMore", {"--version", "--headless"}, std::nullopt, "--version takes nothing else"},
        ParseCase{"UnknownOption", {"--tray"}, std::nullopt, "unknown option '--tray'"},
        ParseCase{"UnknownCommand", {"start"}, std::nullopt, "unknown command 'start'"},
        ParseCase{"Status", {"status"}, make(Verb::status), ""},
        ParseCase{"StatusJson",
                  {"status", "--json"},
                  with(make(Verb::status), [](AppCommand& c) { c.json = true; }),
                  ""},
        ParseCase{"StatusExtra", {"status", "now"}, std::nullopt, "unexpected 'now'"},
        ParseCase{"List", {"projects", "list"}, make(Verb::listProjects), ""},
        ParseCase{"ListJson",
                  {"projects", "list", "--json"},
                  with(make(Verb::listProjects), [](AppCommand& c) { c.json = true; }),
                  ""},
        ParseCase{"ProjectsAlone", {"projects"}, std::nullopt, "projects needs"},
        ParseCase{"ProjectsUnknown", {"projects", "rename", "a"}, std::nullopt, "unknown projects action"},
        ParseCase{"Add", {"projects", "add", "/src/web"}, make(Verb::addProject, "/src/web"), ""},
        ParseCase{"AddWithTool",
                  {"projects", "add", "/src/web", "--tool", "grok-build"},
                  make(Verb::addProject, "/src/web", "grok-build"),
                  ""},
        ParseCase{"AddUnknownTool",
                  {"projects", "add", "/src/web", "--tool", "Claude"},
                  std::nullopt,
                  "unknown tool 'Claude'"},
        ParseCase{"AddNoFolder", {"projects", "add"}, std::nullopt, "needs a folder"},
        ParseCase{
            "AddOptionAsFolder", {"projects", "add", "--tool", "codex"}, std::nullopt, "needs a folder"},
        ParseCase{"AddToolWithoutId", {"projects", "add", "/a", "--tool"}, std::nullopt, "--tool needs"},
        ParseCase{"Remove", {"projects", "remove", "R&D"}, make(Verb::removeProject, "R&D"), ""},
        ParseCase{"RemoveTwo", {"projects", "remove", "a", "b"}, std::nullopt, "unexpected 'b'"},
        ParseCase{"Default",
                  {"projects", "default", "web", "codex"},
                  make(Verb::setDefaultTool, "web", "codex"),
                  ""},
        ParseCase{"DefaultNoTool",
                  {"projects", "default", "web"},
                  std::nullopt,
                  "needs a project name or id and a tool"},
        ParseCase{
            "DefaultUnknownTool", {"projects", "default", "web", "vim"}, std::nullopt, "unknown tool 'vim'"},
        ParseCase{"SetSwitch",
                  {"set", "voice-launcher", "off"},
                  with(make(Verb::set),
                       [](AppCommand& c) {
                           c.setting = "voice-launcher";
                           c.value = "off";
                       }),
                  ""},
        ParseCase{"SetTerminal",
                  {"set", "terminal", "tmux"},
                  with(make(Verb::set),
                       [](AppCommand& c) {
                           c.setting = "terminal";
                           c.value = "tmux";
                       }),
                  ""},
        ParseCase{"SetBadSwitch", {"set", "keep-awake", "yes"}, std::nullopt, "on or off"},
        ParseCase{"SetBadTerminal", {"set", "terminal", "on"}, std::nullopt, "auto, window or tmux"},
        ParseCase{"SetUnknown", {"set", "volume", "on"}, std::nullopt, "unknown setting 'volume'"},
        ParseCase{"SetMissingValue", {"set", "keep-awake"}, std::nullopt, "needs a setting and a value"},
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
        ParseCase{"LaunchNoName", {"launch"}, std::nullopt, "launch needs a project"},
        ParseCase{"SetStartAtLogin",
                  {"set", "start-at-login", "on"},
                  with(make(Verb::set),
                       [](AppCommand& c) {
                           c.setting = "start-at-login";
                           c.value = "on";
                       }),
                  ""},
        ParseCase{"Connect",
                  {"connect", "https://ovra.example"},
                  with(make(Verb::connect), [](AppCommand& c) { c.url = "https://ovra.example"; }),
                  ""},
        ParseCase{"ConnectWithoutAddress", {"connect"}, std::nullopt, "connect needs the server address"},
        ParseCase{
            "ConnectOptionAsAddress", {"connect", "--key"}, std::nullopt, "connect needs the server address"},
        // A key among the arguments would be in every user's ps: refused, and not repeated back.
        ParseCase{"ConnectKeyAsArgument",
                  {"connect", "https://ovra.example", "k-secret"},
                  std::nullopt,
                  "never from arguments"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandLineConnect, AKeyGivenAsAnArgumentIsNotSaidBack) {
    const auto parsed = CommandLine::parse({"connect", "https://ovra.example", "k-secret-1"});
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.error.find("k-secret-1"), std::string::npos) << parsed.error;
}

} // namespace
} // namespace ovramac
