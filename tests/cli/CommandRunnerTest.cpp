/*
 * Tests what a parsed command says and does when it runs against a target, and how a status report
 * is written out. The table test parses a row's words with the real CommandLine, runs the command
 * against a FakeCommandTarget that the row may set up, and compares the exit code, both output
 * texts and the calls the fake recorded. The status tests need no target: they fill a StatusReport
 * by hand and check the text and the parsed JSON made from it.
 */
#include "ovramac/cli/CommandRunner.h"
#include "ovramac/cli/CommandLine.h"

#include "fakes/FakeCommandTarget.h"
#include "fixtures/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

using testing::FakeCommandTarget;

// One run of the runner: the words after "ovramac" (with {dir} for a folder that exists), how the
// target answers, and what the runner says and asks of it.
AgentReport speakingAgent() {
    // An agent whose state is in its own words, with the last member set to true to mark that it
    // speaks. The state appears in the output as given, where the agents of the status test are
    // shown as running or finished. The 100 in the labels comes out as startedAt in the JSON.
    return {
        {.id = "@3", .labels = {"web", "/src/web", "claude", 100}}, "web", {}, "asks to run npm test", true};
}

// In the rows, a success writes only to out and exits with 0, and a failure writes only to err and
// exits with 1.
struct RunCase {
    std::string name;
    // These go through the real parser first, so they must form a valid command; refused command
    // lines belong to the parser's own tests.
    std::vector<std::string> arguments;
    // Changes the fake after the two default projects are in its list, so a row can take one out
    // again. It may be empty, and calling an empty std::function would throw, so the test looks
    // first.
    std::function<void(FakeCommandTarget&)> arrange;
    int exitCode;
    std::string out;
    std::string err;
    // What the fake records, in order: the verb, then the project's id and not its name, then the
    // rest, with "-" where no tool or prompt was given. "launch web" becomes "launch 1 codex -",
    // where codex is web's stored tool. Looking at the project list leaves no record, as the List
    // row shows.
    std::vector<std::string> calls;
};

// gtest finds this by argument-dependent lookup, so it must stay in RunCase's namespace. With it a
// failing row is printed by its name instead of as raw bytes.
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

// Makes an arrange function that has the fake answer a launch with this failure. It captures
// copies because it is called later, in the test body, when the arguments here are gone.
std::function<void(FakeCommandTarget&)> failsWith(LaunchOutcome::Kind kind, std::string reason = {}) {
    return [kind, reason](FakeCommandTarget& t) {
        t.launchKind = kind;
        t.launchReason = reason;
    };
}

class CommandRunnerRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandRunnerRuns, SayWhatCameOfTheVerbAndAskOnlyWhatItNeeds) {
    const auto& c = GetParam();
    testing::TempDir dir;
    // Puts the temporary folder's real path in place of {dir}, whose length is the 5 below. The
    // search starts from the front again after a replacement and ends when no mark is left.
    // Arguments and expected texts both go through it, so "projects add {dir}" and the recorded
    // "add {dir} -" name the same folder.
    const auto expand = [&](std::string text) {
        for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
            text.replace(at, 5, dir.path());
        return text;
    };
    std::vector<std::string> arguments;
    for (const auto& word : c.arguments)
        arguments.push_back(expand(word));
    const auto parsed = CommandLine::parse(arguments);
    // The command is dereferenced below, so a row that doesn't parse has to stop here.
    ASSERT_TRUE(parsed.command) << parsed.error;

    FakeCommandTarget target;
    // The second project has the temporary folder as its path. So "projects add {dir}" meets a
    // folder that is approved as api already, unless the row takes that entry out first.
    target.list = {{"1", "web", "/src/web", "codex"}, {"2", "api", dir.path(), "gemini"}};
    if (c.arrange) c.arrange(target);
    // The runner is a coroutine; waitFor runs the event loop until it has finished and gives its
    // result.
    const auto outcome = QCoro::waitFor(CommandRunner::run(*parsed.command, target));
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.out, expand(c.out));
    EXPECT_EQ(outcome.err, expand(c.err));
    std::vector<std::string> calls;
    for (const auto& call : c.calls)
        calls.push_back(expand(call));
    // Compared whole, so a call too many, too few or out of order fails. An empty list means the
    // runner settled the matter without a recorded call, as it does for a relative path.
    EXPECT_EQ(target.calls, calls);
}

// Serves as a row's arrange by itself, and is also called from a lambda that changes the list
// first.
const auto notSaved = [](FakeCommandTarget& t) {
    // The reason is only the system's part of the message; the runner has to say in front of it
    // that the projects couldn't be saved.
    t.change = {ProjectChange::Kind::notSaved, "No space left on device"};
};
// The same for a setting: false says that it was not stored, and the runner's words then speak of
// settings instead of projects.
const auto notStored = [](FakeCommandTarget& t) { t.stored = {false, "No space left on device"}; };

// The rows follow one thing through its several names. "set keep-awake-only-while-active off"
// reaches the target as keepAwakeOnlyWhileActive, while the answer keeps the word typed. A project
// may be given by name or by id: "web" reaches the target as 1, and "2" stays 2. Tools go to the
// target as ids but are told to the user by name, so grok-build is answered with "Started Grok
// Build in api".
INSTANTIATE_TEST_SUITE_P(
    Verbs, CommandRunnerRuns,
    ::testing::Values(
        RunCase{
            "List", {"projects", "list"}, {}, 0, "1\tweb\tcodex\t/src/web\n2\tapi\tgemini\t{dir}\n", "", {}},
        RunCase{"AddRelative",
                {"projects", "add", "web"},
                {},
                1,
                "",
                "ovramac: the folder must be an absolute path: web\n",
                {}},
        RunCase{"AddMissing",
                {"projects", "add", "{dir}/gone"},
                {},
                1,
                "",
                "ovramac: no such folder: {dir}/gone\n",
                {}},
        RunCase{"AddApproved",
                {"projects", "add", "{dir}"},
                {},
                1,
                "",
                "ovramac: {dir} is approved already, as api\n",
                {}},
        RunCase{"Add",
                {"projects", "add", "{dir}", "--tool", "codex"},
                [](FakeCommandTarget& t) { t.list.pop_back(); },
                0,
                "Approved {dir}\n",
                "",
                {"add {dir} codex"}},
        RunCase{"AddNotSaved",
                {"projects", "add", "{dir}"},
                [](FakeCommandTarget& t) {
                    // Takes api out of the list, so {dir} is not approved yet and the runner gets
                    // as far as asking the target.
                    t.list.pop_back();
                    // The failure comes from the save, after the target was asked, so the call is
                    // recorded although the exit code is 1.
                    notSaved(t);
                },
                1,
                "",
                "ovramac: Couldn\u2019t save your projects: No space left on device\n",
                {"add {dir} -"}},
        RunCase{"AddApprovedMeanwhile",
                {"projects", "add", "{dir}"},
                [](FakeCommandTarget& t) {
                    // The runner's own look at the list must find no entry for {dir}, or it would
                    // stop there as in AddApproved.
                    t.list.pop_back();
                    // The target answers that nothing changed although the list had no such
                    // folder: it was approved between the look and the change. The message
                    // therefore lacks the "as api" of AddApproved, where the runner had the entry
                    // at hand.
                    t.change = ProjectChange::unchanged();
                },
                1,
                "",
                "ovramac: {dir} is approved already\n",
                {"add {dir} -"}},
        RunCase{"Remove", {"projects", "remove", "web"}, {}, 0, "Removed web\n", "", {"remove 1"}},
        RunCase{"RemoveNotSaved",
                {"projects", "remove", "2"},
                notSaved,
                1,
                "",
                "ovramac: Couldn\u2019t save your projects: No space left on device\novramac: api is still "
                "approved\n",
                {"remove 2"}},
        RunCase{"RemoveUnknown",
                {"projects", "remove", "billing"},
                {},
                1,
                "",
                "ovramac: no approved project is named 'billing'\n",
                {}},
        RunCase{"Default",
                {"projects", "default", "api", "claude"},
                {},
                0,
                "api now starts Claude Code\n",
                "",
                {"default 2 claude"}},
        RunCase{"DefaultNotSaved",
                {"projects", "default", "web", "opencode"},
                notSaved,
                1,
                "",
                "ovramac: Couldn\u2019t save your projects: No space left on device\n",
                {"default 1 opencode"}},
        RunCase{"SetSwitch",
                {"set", "keep-awake-only-while-active", "off"},
                {},
                0,
                "keep-awake-only-while-active is off\n",
                "",
                {"set keepAwakeOnlyWhileActive off"}},
        RunCase{"SetNotifications",
                {"set", "notify-on-phone-launches", "off"},
                {},
                0,
                "notify-on-phone-launches is off\n",
                "",
                {"set notifyOnPhoneLaunches off"}},
        RunCase{"SetTerminal",
                {"set", "terminal", "window"},
                {},
                0,
                "terminal is window\n",
                "",
                {"set terminal window"}},
        RunCase{"SetNotStored",
                {"set", "voice-launcher", "on"},
                notStored,
                1,
                "",
                "ovramac: Couldn\u2019t save your settings: No space left on device\n",
                {"set remoteLauncherEnabled on"}},
        RunCase{"Launch",
                {"launch", "web", "fix", "it"},
                {},
                0,
                "Started Codex in web\n",
                "",
                {"launch 1 codex fix it"}},
        RunCase{"LaunchAnotherTool",
                {"launch", "2", "--tool", "grok-build"},
                {},
                0,
                "Started Grok Build in api\n",
                "",
                {"launch 2 grok-build -"}},
        // Refused by its bytes before anything reads the path: no target is asked.
        RunCase{"AddWithANul",
                {"projects", "add", std::string("/src/we\0b", 9)},
                {},
                1,
                "",
                "ovramac: The path of that folder isn\u2019t valid text, so it wasn\u2019t approved: "
                "/src/we\\x00b\n",
                {}},
        RunCase{"AddNotUtf8",
                {"projects", "add", "{dir}/caf\xE9"},
                {},
                1,
                "",
                "ovramac: The path of that folder isn\u2019t valid text, so it wasn\u2019t approved: "
                "{dir}/caf\\xE9\n",
                {}},
        RunCase{"AddRefused",
                {"projects", "add", "{dir}"},
                [](FakeCommandTarget& t) {
                    // With api gone the folder is new to the runner, so the refusal below is the
                    // target's.
                    t.list.pop_back();
                    // A refusal's reason is a whole sentence and is said as it stands, behind
                    // "ovramac: " only, while a notSaved reason gets an explanation in front.
                    t.change = {ProjectChange::Kind::refused, "That folder is refused."};
                },
                1,
                "",
                "ovramac: That folder is refused.\n",
                {"add {dir} -"}},
        // Each failure in its own words, exit 1; the command line never decides it started.
        RunCase{"LaunchFolderGone",
                {"launch", "web"},
                failsWith(LaunchOutcome::Kind::folderGone),
                1,
                "",
                "ovramac: Couldn\u2019t open web. Check that the folder still exists.\n",
                {"launch 1 codex -"}},
        RunCase{"LaunchToolMissing",
                {"launch", "web", "--tool", "opencode"},
                failsWith(LaunchOutcome::Kind::toolMissing),
                1,
                "",
                "ovramac: OpenCode isn\u2019t installed on this computer.\n",
                {"launch 1 opencode -"}},
        RunCase{
            "LaunchTerminalFailed",
            {"launch", "web"},
            failsWith(LaunchOutcome::Kind::terminalFailed, "Resource temporarily unavailable"),
            1,
            "",
            "ovramac: Couldn\u2019t start a terminal on this computer: Resource temporarily unavailable.\n",
            {"launch 1 codex -"}},
        RunCase{"LaunchTmuxRefused",
                {"launch", "web"},
                failsWith(LaunchOutcome::Kind::tmuxRefused, "command too long"),
                1,
                "",
                "ovramac: Couldn\u2019t start tmux on this computer: command too long.\n",
                {"launch 1 codex -"}},
        // An empty list still says why it is empty; JSON stays a list.
        RunCase{"AgentsNone", {"agents"}, {}, 0, "No followed agents.\n", "", {"agents"}},
        RunCase{"AgentsFollowingOff",
                {"agents"},
                [](FakeCommandTarget& t) { t.following = false; },
                0,
                "Following agents is off; turn it on with: ovramac set follow on\n",
                "",
                {"agents"}},
        RunCase{"AgentsNoneAsJson", {"agents", "--json"}, {}, 0, "[]\n", "", {"agents"}},
        // An agent that speaks is listed in its own word, as the phone and the panel say it.
        RunCase{"AgentsInTheirOwnWord",
                {"agents"},
                [](FakeCommandTarget& t) { t.followed = {speakingAgent()}; },
                0,
                "web\tClaude Code\tasks to run npm test\t\n",
                "",
                {"agents"}},
        RunCase{"AgentsInTheirOwnWordAsJson",
                {"agents", "--json"},
                [](FakeCommandTarget& t) { t.followed = {speakingAgent()}; },
                0,
                "[\n  {\n    \"finishedAt\": null,\n    \"lastLine\": \"\",\n    \"path\": \"/src/web\",\n"
                "    \"project\": \"web\",\n    \"speaks\": true,\n    \"startedAt\": 100,\n"
                "    \"state\": \"asks to run npm test\",\n    \"tool\": \"claude\"\n  }\n]\n",
                "",
                {"agents"}},
        // The tool that starts is the one named, whatever the stored text says.
        RunCase{"LaunchNamesTheToolThatStarts",
                {"launch", "web"},
                [](FakeCommandTarget& t) { t.list[0].defaultTool = "claude; touch x"; },
                0,
                "Started Claude Code in web\n",
                "",
                {"launch 1 claude; touch x -"}}),
    [](const auto& info) { return info.param.name; });

// The status, as text and as JSON, from a report; every setting of the table is in both.
TEST(CommandRunnerStatus, TellsEverySettingOfTheTable) {
    // What is left unset matters as much as what is filled in: with no active tools the text says
    // "Active tools: none", and with no statusDetail it has no Detail line.
    StatusReport report;
    report.running = true;
    report.statusLine = "iPhone is Live";
    report.serverAddress = "https://ovra.example/mcp";
    report.serverConnected = true;
    report.phoneLive = true;
    report.readyTools = {SupportedAgentTool::claude, SupportedAgentTool::codex};
    report.projects = {{"1", "web", "/src/web", "cursor"}};
    // Values are text here whatever the kind of setting, so the writers have to tell a switch from
    // a choice such as tmux.
    report.settings = {{Setting::keepAwake, "on"},
                       {Setting::keepAwakeOnlyWhileActive, "on"},
                       {Setting::voiceLauncher, "off"},
                       {Setting::terminal, "tmux"},
                       {Setting::notifyOnPhoneLaunches, "off"},
                       {Setting::followAgents, "on"},
                       {Setting::startAtLogin, "on"}};
    // Makes one line together with the first two settings: keep awake on, only while active on,
    // and held give "on (only while active), holding".
    report.keepAwakeHeld = true;
    report.lastLaunched = "Started Claude Code in web";
    // Each notice gets a line of its own with "Notice: " in front, after the agents and in the
    // order given here.
    report.notices = {"Couldn\u2019t save your projects: No space left on device", "web is still approved"};
    // The first window keeps its default phase and is shown as running; the second is set to
    // finished, with its end time. Their labels hold tool ids and the text gives the names, so
    // "claude" is printed as Claude Code, whereas the project above prints its stored tool as it
    // is, "cursor".
    report.agents = {{{.id = "@3", .labels = {"web", "/src/web", "claude", 100}}, "web", {}},
                     {{.id = "@1",
                       .labels = {"api", "/src/api", "codex", 50},
                       .finishedAt = 90,
                       .phase = AgentWindow::Phase::finished},
                      "api",
                      {}}};
    // The whole text is compared, so the order of the lines and the indent of the lists are part
    // of the check.
    EXPECT_EQ(CommandRunner::statusText(report),
              "OvraMac: running\n"
              "Status: iPhone is Live\n"
              "Server: https://ovra.example/mcp\n"
              "iPhone: live\n"
              "Active tools: none\n"
              "Ready tools: Claude Code, Codex\n"
              "Keep awake: on (only while active), holding\n"
              "Voice launcher: off\n"
              "Terminal: tmux\n"
              "Notify on phone launches: off\n"
              "Follow agents: on\n"
              "Start at login: on\n"
              "Last: Started Claude Code in web\n"
              "Projects:\n"
              "  web (cursor) /src/web\n"
              "Agents:\n"
              "  web (Claude Code) running\n"
              "  api (Codex) finished\n"
              "Notice: Couldn\u2019t save your projects: No space left on device\n"
              "Notice: web is still approved\n");
    // parse throws on text that isn't JSON, which fails the test before a member is looked at.
    const auto json = nlohmann::json::parse(CommandRunner::statusJson(report));
    // Goes by the settings table itself: a row added there fails here until statusJson writes a
    // member with its statusMember name.
    for (const auto& row : AppSettings::table())
        EXPECT_TRUE(json.contains(std::string(row.statusMember))) << row.statusMember;
    // Switches become booleans, so a reader needn't compare words; the terminal has more than two
    // choices and stays a string.
    EXPECT_EQ(json["keepAwake"], true);
    // One setting has three names: the user types voice-launcher, the target is asked to set
    // remoteLauncherEnabled, and the status member is voiceLauncher.
    EXPECT_EQ(json["voiceLauncher"], false);
    EXPECT_EQ(json["terminal"], "tmux");
    EXPECT_EQ(json["notifyOnPhoneLaunches"], false);
    EXPECT_EQ(json["followAgents"], true);
    EXPECT_EQ(json["startAtLogin"], true);
    EXPECT_EQ(json["keepAwakeHeld"], true);
    EXPECT_EQ(json["notices"], nlohmann::json(report.notices));
    // A default report gives an empty list and not null, so a reader can go through the notices
    // without checking first.
    EXPECT_EQ(nlohmann::json::parse(CommandRunner::statusJson({}))["notices"], nlohmann::json::array());
    // No detail reads as null and not as an empty string.
    EXPECT_TRUE(json["statusDetail"].is_null());
    EXPECT_EQ(json["server"], "https://ovra.example/mcp");
    EXPECT_EQ(json["agents"][1]["project"], "api");
    // The end time is passed on as the number it was, for the second agent as in the report. The
    // speaking agent in the table above, which hasn't finished, has null.
    EXPECT_EQ(json["agents"][1]["finishedAt"], 90);
    // A missing address reads as null here, where the text gives advice on how to set one.
    EXPECT_TRUE(nlohmann::json::parse(CommandRunner::statusJson({}))["server"].is_null());
}

// Without an instance, "not running" is said once; a missing server says how to set one.
TEST(CommandRunnerStatus, SaysNotRunningOnce) {
    StatusReport report;
    // The status line says in other words what the first line says already, so the text must leave
    // it out: "Server:" follows the first line at once.
    report.statusLine = "OvraMac is not running";
    const auto text = CommandRunner::statusText(report);
    // Only the start is compared, so the settings further down can change without touching this
    // test.
    EXPECT_TRUE(text.starts_with("OvraMac: not running\n"
                                 "Server: none; set one with: ovramac connect URL\n"
                                 "iPhone: unknown\n"))
        << text;
    // The line breaks on both sides make this a whole line, wherever it stands in the text.
    EXPECT_NE(text.find("\nAgents: none\n"), std::string::npos) << text;
}

// Why the server is out of reach goes right under the status line, and into its own member.
TEST(CommandRunnerStatus, TellsTheDetailUnderTheStatusLine) {
    StatusReport report;
    report.running = true;
    report.statusLine = "Offline, retrying";
    // The detail has a member of its own, so the short status line stays as it is.
    report.statusDetail = "The server refused the access key. Connect again with a new key.";
    const auto text = CommandRunner::statusText(report);
    // The detail stands between Status and Server. Here the instance runs but has no address, so
    // the advice to connect doesn't depend on whether it is running.
    EXPECT_TRUE(text.starts_with("OvraMac: running\n"
                                 "Status: Offline, retrying\n"
                                 "Detail: The server refused the access key. Connect again with a new key.\n"
                                 "Server: none; set one with: ovramac connect URL\n"
                                 "iPhone: unknown\n"))
        << text;
    // The JSON has the same words as the text, without the "Detail: " in front.
    EXPECT_EQ(nlohmann::json::parse(CommandRunner::statusJson(report))["statusDetail"],
              "The server refused the access key. Connect again with a new key.");
}

// The keep-awake line says whether the instance holds, and why not when nothing on the system can.
struct KeepAwakeLineCase {
    std::string name;
    // Without a running instance the expected line stops at the setting itself and says neither
    // holding nor not holding.
    bool running;
    bool held;
    // Adds the reason in brackets behind "not holding"; the row that sets it has held at false.
    bool unavailable;
    // What follows "Keep awake: " up to the line break.
    std::string line;
};

class CommandRunnerKeepAwakeLine : public ::testing::TestWithParam<KeepAwakeLineCase> {};

TEST_P(CommandRunnerKeepAwakeLine, SaysWhatHolds) {
    const auto& c = GetParam();
    StatusReport report;
    report.running = c.running;
    // Only-while-active is off, so nothing stands in brackets between the setting and what holds.
    report.settings = {{Setting::keepAwake, "on"}, {Setting::keepAwakeOnlyWhileActive, "off"}};
    report.keepAwakeHeld = c.held;
    report.keepAwakeUnavailable = c.unavailable;
    // Searched with its line breaks, so an expected "on" can't be found in the longer "on,
    // holding".
    EXPECT_NE(CommandRunner::statusText(report).find("\nKeep awake: " + c.line + "\n"), std::string::npos)
        << CommandRunner::statusText(report);
    // The flag is given in the JSON as it is, whether or not the instance runs.
    EXPECT_EQ(nlohmann::json::parse(CommandRunner::statusJson(report))["keepAwakeUnavailable"],
              c.unavailable);
}

// Standby and NoInhibitor both run without holding and differ only in the unavailable flag, so
// that flag alone decides whether the line tells why.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandRunnerKeepAwakeLine,
    ::testing::Values(KeepAwakeLineCase{"Holding", true, true, false, "on, holding"},
                      KeepAwakeLineCase{"Standby", true, false, false, "on, not holding"},
                      KeepAwakeLineCase{"NoInhibitor", true, false, true,
                                        "on, not holding (unavailable: no sleep inhibitor on this system)"},
                      KeepAwakeLineCase{"NotRunning", false, false, false, "on"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ovramac
