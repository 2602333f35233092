#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/FakeOvraServer.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/UnwritableFolder.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeOvraServer;
using testing::HeadlessInstance;

void writeProjects(const testing::AppUnderTest& app) {
    for (const auto* folder : {"web", "api", "new"})
        std::filesystem::create_directories(app.home / folder);
    PosixFileSystem fileSystem;
    ASSERT_TRUE(ProjectsFile::save(app.home / ".ovra/mac-projects.json",
                                   {{"1", "web", app.home / "web", "claude"},
                                    {"2", "api", app.home / "api", "codex"},
                                    {"3", "gone", app.home / "gone", "claude"}},
                                   fileSystem, false));
}

// name:tool pairs of the projects file, in order.
std::string projectsOnDisk(const testing::AppUnderTest& app) {
    std::string summary;
    for (const auto& p : ProjectsFile::load(app.home / ".ovra/mac-projects.json", PosixFileSystem()).projects)
        summary += (summary.empty() ? "" : ",") + p.name + ":" + p.defaultTool;
    return summary;
}

// Qt's platform plugins (xcb, wayland, offscreen) live in plugins/platforms/.
bool loadsAGuiPlugin(pid_t pid) {
    const auto maps = PosixFileSystem().readFile("/proc/" + std::to_string(pid) + "/maps").value_or("");
    return maps.empty() || maps.find("/platforms/") != std::string::npos;
}

// A phone that says one thing in each of two answers, then nothing. (The same text twice in one
// answer launches once.)
FakeOvraServer::Script saysTwiceOnce(std::string sentence) {
    auto said = std::make_shared<std::atomic<int>>(0);
    return [sentence, said](const FakeOvraServer::Request& request) {
        if (request.tool == "listen" && (*said)++ < 2) return FakeOvraServer::said({sentence});
        return FakeOvraServer::idle(request);
    };
}

class HeadlessSignal : public ::testing::TestWithParam<int> {};

// No display at all: presence, a spoken launch answered with status then tell, one line per
// status change and launch, no GUI plugin, and a clean exit on the signal with no child left.
TEST_P(HeadlessSignal, AnswersThePhoneAndEndsCleanly) {
    FakeOvraServer server;
    server.setScript(saysTwiceOnce("start claude in web and ask it to fix the tests"));
    HeadlessInstance instance;
    instance.app.writeConfig(server.url());
    writeProjects(instance.app);
    instance.app.installAgent("claude");
    ASSERT_TRUE(instance.start({"--verbose"})) << instance.errors();

    ASSERT_TRUE(eventually([&] { return server.count("tell") == 2; }, 20s)) << instance.errors();
    std::vector<std::string> replies;
    for (const auto& tool : server.tools())
        if (tool == "status" || tool == "tell") replies.push_back(tool);
    EXPECT_EQ(replies, (std::vector<std::string>{"status", "tell", "status", "tell"}));
    EXPECT_EQ(server.tools().front(), "presence");
    for (const auto& request : server.requests()) {
        if (request.tool == "tell") {
            EXPECT_EQ(request.arguments["spoken"], "Started Claude Code in web on your Mac.");
        }
    }

    // One line per launch, also when it repeats the one before.
    const std::string started = "Started Claude Code in web\nStarted Claude Code in web\n";
    EXPECT_TRUE(eventually([&] { return instance.output().find(started) != std::string::npos; }))
        << instance.output();
    EXPECT_NE(instance.output().find("Connected \u00b7 iPhone idle\n"), std::string::npos)
        << instance.output();
    EXPECT_EQ(instance.output().find("k-test-credential"), std::string::npos);
    EXPECT_FALSE(loadsAGuiPlugin(instance.pid()));
    // The command socket: in the runtime folder, for this user only.
    std::filesystem::path socket;
    for (const auto& entry : std::filesystem::directory_iterator(instance.app.home / "run"))
        if (entry.path().filename().string().starts_with("ovramac-")) socket = entry.path();
    ASSERT_FALSE(socket.empty());
    struct stat info {};
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0U) << std::oct << info.st_mode;

    const auto children = instance.children();
    ASSERT_EQ(::kill(instance.pid(), GetParam()), 0);
    EXPECT_EQ(instance.awaitExit(), 0) << instance.errors();
    for (const auto child : children)
        EXPECT_TRUE(eventually([&] { return ::kill(child, 0) != 0; })) << "child " << child << " was left";
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ".ovra/ovramac.lock"));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, HeadlessSignal, ::testing::Values(SIGTERM, SIGINT));

// quit asks the running instance to end: it answers, ends as on SIGTERM with no child left, and
// the command returns only once it has gone. With none running, quit says so.
TEST(Headless, QuitEndsTheRunningInstance) {
    HeadlessInstance instance;
    writeProjects(instance.app);
    ASSERT_TRUE(instance.start()) << instance.errors();
    const auto children = instance.children();
    const auto pid = instance.pid();

    const auto ran = instance.run({"quit"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "OvraMac quit\n");
    EXPECT_EQ(ran.err, "");
    // Gone before quit returned: the lock is free and the process has ended.
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ".ovra/ovramac.lock"));
    EXPECT_EQ(instance.awaitExit(), 0) << instance.errors();
    EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }));
    for (const auto child : children)
        EXPECT_TRUE(eventually([&] { return ::kill(child, 0) != 0; })) << "child " << child << " was left";
    EXPECT_EQ(instance.app.instanceSocket(), std::filesystem::path());

    const auto again = instance.run({"quit"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "ovramac: OvraMac is not running\n");
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ".ovra/ovramac.lock"));
}

// A tool that is not installed: the phone hears so, no "status" goes out, nothing opens in tmux,
// and the verbose output says it as this computer does.
TEST(Headless, ALaunchOfAToolThatIsNotInstalledIsToldAndStartsNothing) {
    FakeOvraServer server;
    server.setScript(saysTwiceOnce("start gemini in web and ask it to fix the tests"));
    HeadlessInstance instance;
    instance.app.writeConfig(server.url());
    writeProjects(instance.app);
    ASSERT_TRUE(instance.start({"--verbose"})) << instance.errors();

    ASSERT_TRUE(eventually([&] { return server.count("tell") == 2; }, 20s)) << instance.errors();
    EXPECT_EQ(server.count("status"), 0);
    for (const auto& request : server.requests())
        if (request.tool == "tell") {
            EXPECT_EQ(request.arguments["spoken"], "Gemini CLI isn\u2019t installed on your Mac.");
        }
    const std::string said = "Gemini CLI isn\u2019t installed on this computer.\n";
    EXPECT_TRUE(eventually([&] { return instance.output().find(said + said) != std::string::npos; }))
        << instance.output();
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ("tmux/tmux-" + std::to_string(::getuid()))));
    ::kill(instance.pid(), SIGTERM);
    EXPECT_EQ(instance.awaitExit(), 0) << instance.errors();
}

TEST(Headless, WritesNothingWhileIdle) {
    FakeOvraServer server;
    server.setScript(FakeOvraServer::idle);
    HeadlessInstance instance;
    instance.app.writeConfig(server.url());
    ASSERT_TRUE(instance.start());
    ASSERT_TRUE(eventually([&] { return server.count("presence") >= 2; }, 20s));
    EXPECT_EQ(instance.output(), "");
    ::kill(instance.pid(), SIGTERM);
    EXPECT_EQ(instance.awaitExit(), 0) << instance.errors();
}

// Every verb, against a running instance and with none running: the same answers, the same files.
struct VerbCase {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string said;                    // in standard output, or in standard error when it failed
    std::optional<std::string> projects; // name:tool pairs after it; absent: the file is untouched
    std::optional<std::pair<std::string, nlohmann::json>> reported; // a member of `status --json` after it
    std::optional<std::string> stored = std::nullopt;               // a line of the settings file after it
};

void PrintTo(const VerbCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineVerbs : public ::testing::TestWithParam<std::tuple<VerbCase, bool>> {};

TEST_P(CommandLineVerbs, AnswerAndChangeTheFiles) {
    const auto& [c, running] = GetParam();
    HeadlessInstance instance;
    writeProjects(instance.app);
    instance.app.installAgent("claude");
    instance.app.installAgent("codex");
    const auto projectsPath = instance.app.home / ".ovra/mac-projects.json";
    const auto before = PosixFileSystem().readFile(projectsPath);
    if (running) {
        ASSERT_TRUE(instance.start()) << instance.errors();
    }

    const auto ran = instance.run(c.arguments);
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    if (c.status == 0) {
        EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
        // A terminal started by a launch shares standard error, and may say things there.
        EXPECT_EQ(ran.err.find("ovramac:"), std::string::npos) << ran.err;
    } else {
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        // One line, and the verb's usage after it where its form was wrong.
        const auto usage = ran.err.find("\nusage: ovramac ");
        const auto line = usage == std::string::npos ? ran.err : ran.err.substr(0, usage + 1);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << ran.err;
        EXPECT_EQ(ran.out, "");
    }
    if (c.projects) {
        EXPECT_TRUE(eventually([&] { return projectsOnDisk(instance.app) == *c.projects; }))
            << projectsOnDisk(instance.app);
    } else {
        EXPECT_EQ(PosixFileSystem().readFile(projectsPath), before);
    }
    if (c.stored) {
        const auto settings = PosixFileSystem().readFile(instance.app.home / ".config/Ovra/OvraMac.conf");
        EXPECT_NE(settings.value_or("").find("\n" + *c.stored + "\n"), std::string::npos)
            << settings.value_or("");
    }
    if (c.reported) {
        const auto report = nlohmann::json::parse(instance.run({"status", "--json"}).out, nullptr, false);
        EXPECT_EQ(report.value(c.reported->first, nlohmann::json()), c.reported->second) << report.dump();
        EXPECT_EQ(report.value("running", false), running);
    }
    if (running) {
        EXPECT_FALSE(instance.exited()) << instance.errors();
    }
}

const std::string all = "web:claude,api:codex,gone:claude";

INSTANTIATE_TEST_SUITE_P(
    EveryVerb, CommandLineVerbs,
    ::testing::Combine(
        ::testing::Values(
            VerbCase{"Status", {"status"}, 0, "Projects:\n  web (Claude Code) ", std::nullopt, std::nullopt},
            VerbCase{"StatusJson",
                     {"status", "--json"},
                     0,
                     "\"defaultTool\": \"codex\"",
                     std::nullopt,
                     std::pair{"keepAwake", true}},
            VerbCase{"List", {"projects", "list"}, 0, "2\tapi\tcodex\t", std::nullopt, std::nullopt},
            VerbCase{"Add",
                     {"projects", "add", "new", "--tool", "gemini"},
                     0,
                     "Approved ",
                     all + ",new:gemini",
                     std::nullopt},
            VerbCase{"AddMissingFolder",
                     {"projects", "add", "missing"},
                     1,
                     "no such folder",
                     std::nullopt,
                     std::nullopt},
            VerbCase{
                "AddTwice", {"projects", "add", "web"}, 1, "approved already", std::nullopt, std::nullopt},
            VerbCase{"AddUnknownTool",
                     {"projects", "add", "new", "--tool", "vim"},
                     2,
                     "unknown tool 'vim'",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"RemoveByName",
                     {"projects", "remove", "api"},
                     0,
                     "Removed api",
                     "web:claude,gone:claude",
                     std::nullopt},
            VerbCase{"RemoveById",
                     {"projects", "remove", "1"},
                     0,
                     "Removed web",
                     "api:codex,gone:claude",
                     std::nullopt},
            VerbCase{"RemoveUnknown",
                     {"projects", "remove", "billing"},
                     1,
                     "no approved project",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"Default",
                     {"projects", "default", "web", "codex"},
                     0,
                     "web now starts Codex",
                     "web:codex,api:codex,gone:claude",
                     std::nullopt},
            VerbCase{"DefaultUnknownProject",
                     {"projects", "default", "billing", "codex"},
                     1,
                     "no approved project",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"KeepAwakeOff",
                     {"set", "keep-awake", "off"},
                     0,
                     "keep-awake is off",
                     std::nullopt,
                     std::pair{"keepAwake", false},
                     "keepAwake=false"},
            VerbCase{"OnlyWhileActiveOff",
                     {"set", "keep-awake-only-while-active", "off"},
                     0,
                     "is off",
                     std::nullopt,
                     std::pair{"keepAwakeOnlyWhileActive", false},
                     "keepAwakeOnlyWhileActive=false"},
            VerbCase{"VoiceLauncherOff",
                     {"set", "voice-launcher", "off"},
                     0,
                     "voice-launcher is off",
                     std::nullopt,
                     std::pair{"voiceLauncher", false},
                     "remoteLauncherEnabled=false"},
            VerbCase{"NotificationsOff",
                     {"set", "notify-on-phone-launches", "off"},
                     0,
                     "notify-on-phone-launches is off",
                     std::nullopt,
                     std::pair{"notifyOnPhoneLaunches", false},
                     "notifyOnPhoneLaunches=false"},
            VerbCase{"FollowOn",
                     {"set", "follow", "on"},
                     0,
                     "follow is on",
                     std::nullopt,
                     std::pair{"followAgents", true},
                     "followAgents=true"},
            VerbCase{"TerminalTmux",
                     {"set", "terminal", "tmux"},
                     0,
                     "terminal is tmux",
                     std::nullopt,
                     std::pair{"terminal", "tmux"},
                     "terminal=tmux"},
            VerbCase{"BadSwitchValue",
                     {"set", "keep-awake", "maybe"},
                     2,
                     "on or off",
                     std::nullopt,
                     std::pair{"keepAwake", true}},
            VerbCase{"Launch",
                     {"launch", "web", "--tool", "codex", "fix", "it"},
                     0,
                     "Started Codex in web",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"LaunchMissingFolder",
                     {"launch", "gone"},
                     1,
                     "ovramac: Couldn\u2019t open gone. Check that the folder still exists.\n",
                     std::nullopt,
                     std::nullopt},
            // Nothing starts for a tool found neither in the folders nor by the user's shell.
            VerbCase{"LaunchToolNotInstalled",
                     {"launch", "web", "--tool", "opencode", "fix", "it"},
                     1,
                     "ovramac: OpenCode isn\u2019t installed on this computer.\n",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"LaunchUnknownProject",
                     {"launch", "billing"},
                     1,
                     "no approved project",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"UnknownCommand",
                     {"frobnicate"},
                     2,
                     "unknown command 'frobnicate'",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"NearCommand", {"stauts"}, 2, "did you mean status?", std::nullopt, std::nullopt},
            // Never a prompt "--prompt hi there" for the agent.
            VerbCase{"LaunchUnknownOption",
                     {"launch", "web", "--prompt", "hi there"},
                     2,
                     "unknown option '--prompt' for launch\nusage: ovramac launch NAME|ID",
                     std::nullopt,
                     std::nullopt},
            VerbCase{"StatusHelp",
                     {"status", "--help"},
                     0,
                     "usage: ovramac status [--json]\n",
                     std::nullopt,
                     std::nullopt}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_Running" : "_NoneRunning");
    });

// A change that cannot be saved is refused in one line with status 1, with an instance running or
// not, and the files stay as they were.
struct FailedSaveCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string said;
    // A removal says as well that the folder is still approved.
    long lines;
};

const std::string projectsNotSaved = "Couldn\u2019t save your projects: ";
const std::string settingsNotSaved = "Couldn\u2019t save your settings: ";

class FailedSaves : public ::testing::TestWithParam<std::tuple<FailedSaveCase, bool>> {};

TEST_P(FailedSaves, AreSaidAndChangeNoFile) {
    const auto& [c, running] = GetParam();
    HeadlessInstance instance;
    const auto& home = instance.app.home;
    for (const auto* folder : {"web", "api", "new", "lists", ".config/Ovra"})
        std::filesystem::create_directories(home / folder);
    // The list lives behind a link, so that only its own folder need refuse writes: the lock
    // beside the link in ~/.ovra is still taken.
    PosixFileSystem fileSystem;
    ASSERT_TRUE(ProjectsFile::save(
        home / "lists/mac-projects.json",
        {{"1", "web", home / "web", "claude"}, {"2", "api", home / "api", "codex"}}, fileSystem, false));
    std::filesystem::create_symlink(home / "lists/mac-projects.json", home / ".ovra/mac-projects.json");
    const auto settingsPath = home / ".config/Ovra/OvraMac.conf";
    std::ofstream(settingsPath) << "[General]\nkeepAwake=true\n";
    if (running) {
        ASSERT_TRUE(instance.start()) << instance.errors();
    }
    const auto projectsBefore = fileSystem.readFile(home / "lists/mac-projects.json");
    const auto settingsBefore = fileSystem.readFile(settingsPath);

    const testing::UnwritableFolder lists(home / "lists");
    const testing::UnwritableFolder settings(home / ".config/Ovra");
    if (!lists.holds() || !settings.holds()) GTEST_SKIP() << "cannot make a folder refuse writes here";
    const auto ran = instance.run(c.arguments);
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("ovramac: " + c.said)) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), c.lines) << ran.err;
    EXPECT_EQ(fileSystem.readFile(home / "lists/mac-projects.json"), projectsBefore);
    EXPECT_EQ(fileSystem.readFile(settingsPath), settingsBefore);
    if (running) {
        EXPECT_FALSE(instance.exited()) << instance.errors();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, FailedSaves,
    ::testing::Combine(
        ::testing::Values(
            FailedSaveCase{"Add", {"projects", "add", "new", "--tool", "gemini"}, projectsNotSaved, 1},
            FailedSaveCase{"Remove", {"projects", "remove", "api"}, projectsNotSaved, 2},
            FailedSaveCase{"Default", {"projects", "default", "web", "codex"}, projectsNotSaved, 1},
            FailedSaveCase{"KeepAwake", {"set", "keep-awake", "off"}, settingsNotSaved, 1},
            FailedSaveCase{
                "OnlyWhileActive", {"set", "keep-awake-only-while-active", "off"}, settingsNotSaved, 1},
            FailedSaveCase{"VoiceLauncher", {"set", "voice-launcher", "off"}, settingsNotSaved, 1},
            FailedSaveCase{"Notifications", {"set", "notify-on-phone-launches", "off"}, settingsNotSaved, 1},
            FailedSaveCase{"Terminal", {"set", "terminal", "tmux"}, settingsNotSaved, 1}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_Running" : "_NoneRunning");
    });

// Without an instance, the status starts none of the user's shells: their start-up files may take
// long or do anything. The ready tools on the login shell's PATH come from what the app last read.
TEST(Headless, StatusWithoutAnInstanceRunsNoStartUpFile) {
    HeadlessInstance instance;
    const auto& home = instance.app.home;
    std::filesystem::create_directories(home / ".config/fish");
    for (const auto* file : {".profile", ".bash_profile", ".bashrc", ".zshrc", ".config/fish/config.fish"})
        std::ofstream(home / file) << "touch \"$HOME/start-up-file-ran\"\n";
    std::filesystem::create_directories(home / "nvm/bin");
    std::ofstream(home / "nvm/bin/gemini") << "#!/bin/sh\n";
    ::chmod((home / "nvm/bin/gemini").c_str(), 0755);
    std::ofstream(home / ".ovra/shell-path.json") << nlohmann::json::array({home / "nvm/bin"}).dump();
    ::chmod((home / ".ovra/shell-path.json").c_str(), 0600);

    for (const auto& arguments : std::vector<std::vector<std::string>>{{"status"}, {"status", "--json"}}) {
        const auto ran = instance.run(arguments);
        EXPECT_EQ(ran.status, 0) << ran.err;
    }
    EXPECT_NE(instance.run({"status"}).out.find("Ready tools: Gemini CLI\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home / "start-up-file-ran"));
}

// With no bus to ask for an inhibitor, an instance asked to keep the computer awake says that
// nothing can, rather than standing by.
TEST(Headless, SaysWhenNothingCanKeepTheComputerAwake) {
    HeadlessInstance instance;
    ASSERT_EQ(instance.run({"set", "keep-awake-only-while-active", "off"}).status, 0);
    ASSERT_TRUE(instance.start()) << instance.errors();
    const std::string line =
        "\nKeep awake: on, not holding (unavailable: no sleep inhibitor on this system)\n";
    std::string said;
    EXPECT_TRUE(eventually(
        [&] {
            said = instance.run({"status"}).out;
            return said.find(line) != std::string::npos;
        },
        std::chrono::seconds(30)))
        << said;
    EXPECT_EQ(nlohmann::json::parse(instance.run({"status", "--json"}).out, nullptr, false)
                  .value("keepAwakeUnavailable", false),
              true);
}

// A file replaced by hand (atomically, as editors and scripts do) reaches the running instance;
// an undecodable one leaves its list alone and is kept aside at the next save.
TEST(Headless, ReloadsAProjectsFileReplacedByHand) {
    HeadlessInstance instance;
    writeProjects(instance.app);
    ASSERT_TRUE(instance.start());
    const auto path = instance.app.home / ".ovra/mac-projects.json";
    const auto replace = [&](const std::string& bytes) {
        const auto temporary = path + ".by-hand";
        std::ofstream(temporary) << bytes;
        std::filesystem::rename(temporary, path);
    };
    const auto listed = [&] { return instance.run({"projects", "list"}).out; };

    replace(R"([{"id":"9","name":"docs","path":")" + instance.app.home / "web" +
            R"(","defaultTool":"gemini"}])");
    ASSERT_TRUE(
        eventually([&] { return listed() == "9\tdocs\tgemini\t" + instance.app.home / "web" + "\n"; }, 10s))
        << listed();

    // A second replace: the watch must have followed the new file.
    replace(R"([{"id":"8","name":"site","path":")" + instance.app.home / "api" +
            R"(","defaultTool":"codex"}])");
    ASSERT_TRUE(eventually([&] { return listed().starts_with("8\tsite\tcodex\t"); }, 10s)) << listed();

    const std::string broken = R"([{"id":"7","name":"half"}])";
    replace(broken);
    const auto undecodable = [&] {
        return nlohmann::json::parse(instance.run({"status", "--json"}).out, nullptr, false)
            .value("projectsFileUndecodable", false);
    };
    ASSERT_TRUE(eventually(undecodable, 10s));
    EXPECT_TRUE(listed().starts_with("8\tsite\tcodex\t")) << listed();
    ASSERT_EQ(instance.run({"projects", "add", "new", "--tool", "claude"}).status, 0);
    EXPECT_EQ(projectsOnDisk(instance.app), "site:codex,new:claude");
    EXPECT_EQ(PosixFileSystem().readFile(ProjectsFile::backupPath(path)), broken);
}

// Start-up failures are said, with a non-zero status, and one instance guards one ~/.ovra
// whatever else the environment says.
TEST(StartUp, WithoutADisplaySaysSoInOneLine) {
    HeadlessInstance instance;
    const auto ran = instance.run({});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    EXPECT_NE(ran.err.find("DISPLAY"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("--headless"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("scripts/demo"), std::string::npos) << ran.err;
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ".ovra/ovramac.lock"));
}

// The version is the project's, on standard output, and asking for it starts nothing.
TEST(StartUp, VersionIsSaidAndEndsWithZero) {
    HeadlessInstance instance;
    const auto ran = instance.run({"--version"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "ovramac " OVRAMAC_VERSION "\n");
    EXPECT_EQ(ran.err, "");
    EXPECT_FALSE(std::filesystem::exists(instance.app.home / ".ovra/ovramac.lock"));
    EXPECT_EQ(instance.run({"--version", "status"}).status, 2);
}

TEST(StartUp, ALockFolderThatCannotBeUsedIsSaid) {
    HeadlessInstance instance;
    std::filesystem::remove_all(instance.app.home / ".ovra");
    std::ofstream(instance.app.home / ".ovra") << "not a folder";
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--headless"}, {"status"}}) {
        const auto ran = instance.run(arguments);
        EXPECT_EQ(ran.status, 1) << arguments.front();
        EXPECT_NE(ran.err.find(instance.app.home / ".ovra is not a folder"), std::string::npos) << ran.err;
    }
}

TEST(StartUp, WithoutHomeTheUsersOwnHomeIsGuarded) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    HeadlessInstance instance;
    // The build may sit in a home that other users cannot enter: nobody runs a copy it can read.
    testing::TempDir staged;
    const auto binary = staged / "ovramac";
    std::vector<std::filesystem::path> copies{staged.path(), binary};
    std::filesystem::copy_file(testing::AppUnderTest::binary(), binary);
    // A sanitized build links its own libraries shared: they go beside the copy.
    std::istringstream libraries(
        PosixProcessRunner().readOutput({"/usr/bin/ldd", {testing::AppUnderTest::binary()}}).value_or(""));
    for (std::string line; std::getline(libraries, line);) {
        const auto arrow = line.find(" => ");
        if (line.find("libOvraMac") == std::string::npos || arrow == std::string::npos) continue;
        const std::filesystem::path library = line.substr(arrow + 4, line.find(" (") - arrow - 4);
        copies.push_back(staged / library.filename());
        std::filesystem::copy_file(library, copies.back());
    }
    for (const auto& path : copies)
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
    // nobody's home from the user database does not exist: the lock cannot go there, and says so.
    const auto ran =
        instance.run({"--headless"},
                     "setpriv --reuid=65534 --regid=65534 --clear-groups env -u HOME LD_LIBRARY_PATH=" +
                         shellQuoted(staged.path()),
                     binary);
    ASSERT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find("/nonexistent/.ovra"), std::string::npos) << ran.err;
}

// What stands in the socket's place is said as what it is, and is left there.
TEST(StartUp, AFolderWhereTheSocketGoesIsSaid) {
    HeadlessInstance instance;
    ASSERT_TRUE(instance.start());
    const auto socket = instance.app.instanceSocket();
    ASSERT_FALSE(socket.empty());
    ::kill(instance.pid(), SIGTERM);
    ASSERT_EQ(instance.awaitExit(), 0) << instance.errors();
    std::filesystem::remove(socket);
    std::filesystem::create_directory(socket);
    const auto ran = instance.run({"--headless"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "ovramac: cannot listen on " + socket.string() + ": a folder is in the way\n");
    EXPECT_TRUE(std::filesystem::is_directory(socket));
}

// A home so deep that its runtime folder cannot hold a socket's address: the socket goes to a
// short folder of the user's own, and the command line finds it there.
TEST(StartUp, ADeepHomeStillGetsASocket) {
    HeadlessInstance instance;
    const auto deep = instance.app.home / (std::string(60, 'd') + "/" + std::string(60, 'e'));
    std::filesystem::create_directories(deep);
    std::filesystem::permissions(deep, std::filesystem::perms::owner_all);
    const auto environment = "XDG_RUNTIME_DIR=" + deep;
    ASSERT_TRUE(instance.start({}, environment)) << instance.errors();
    const auto ran = instance.run({"status"}, environment);
    EXPECT_EQ(ran.status, 0) << ran.err;
    const auto shortFolder = "/tmp/ovramac-" + std::to_string(::getuid());
    EXPECT_FALSE(testing::AppUnderTest::instanceSocket(shortFolder).empty());
    ::kill(instance.pid(), SIGTERM);
    EXPECT_EQ(instance.awaitExit(), 0) << instance.errors();
}

TEST(StartUp, OneInstancePerOvraFolderWhateverTheOtherFolders) {
    HeadlessInstance instance;
    ASSERT_TRUE(instance.start());
    for (const auto* other : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
        const auto elsewhere = instance.app.home / (std::string("elsewhere-") + other);
        std::filesystem::create_directories(elsewhere);
        std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);
        const auto ran = instance.run({"--headless"}, std::string(other) + "=" + elsewhere);
        EXPECT_EQ(ran.status, 1) << other;
        // Its socket may not be reachable from another runtime folder; the lock still is.
        EXPECT_NE(ran.err.find("running"), std::string::npos) << ran.err;
    }
    EXPECT_FALSE(instance.exited());
}

// A command line that holds the lock while it writes is no instance, and is not called one.
TEST(StartUp, ACommandHoldingTheLockIsNotCalledAnInstance) {
    HeadlessInstance instance;
    PosixProcessRunner processes;
    const auto holder = processes.startOwned({OVRAMAC_LOCK_HOLDER, {"status"}}, StandardInput::heldOpenByUs,
                                             StandardError::inherited);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(instance.app.home / ".ovra/ovramac.lock"); },
                           std::chrono::seconds(20)));
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"status"}, {"--headless"}}) {
        const auto ran = instance.run(arguments);
        EXPECT_EQ(ran.status, 1) << arguments.front();
        EXPECT_NE(ran.err.find("another ovramac command (pid "), std::string::npos) << ran.err;
        EXPECT_EQ(ran.err.find("is running"), std::string::npos) << ran.err;
    }
    holder->terminate();
}

// The command socket goes in the session's runtime folder only where that is the user's alone;
// otherwise in a folder of the app's own, and the command line finds it there too.
struct RuntimeFolderCase {
    std::string name;
    std::string environment; // for both the instance and the command line
    std::filesystem::perms mode;
    bool inSessionFolder;
    // Given to another user first, as one who made the folder before the user's session did.
    bool anotherUsers = false;
};

void PrintTo(const RuntimeFolderCase& c, std::ostream* out) {
    *out << c.name;
}

class RuntimeFolder : public ::testing::TestWithParam<RuntimeFolderCase> {};

TEST_P(RuntimeFolder, HoldsTheSocketOnlyWhereItIsPrivate) {
    const auto& c = GetParam();
    HeadlessInstance instance;
    std::filesystem::permissions(instance.app.home / "run", c.mode);
    if (c.anotherUsers) {
        const auto* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            GTEST_SKIP() << "needs root and the user nobody to give the folder away";
        ASSERT_EQ(::chown((instance.app.home / "run").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_TRUE(instance.start({}, c.environment)) << instance.errors();
    const auto ran = instance.run({"status"}, c.environment);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out.starts_with("OvraMac: running")) << ran.out;
    const auto folder = c.inSessionFolder ? instance.app.home / "run" : instance.app.home / ".ovra/run";
    EXPECT_EQ(instance.app.instanceSocket(folder).parent_path(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0U) << std::oct << info.st_mode;
    // Qt's own fallback warns on every run; the app decides for itself and says nothing.
    EXPECT_EQ(ran.err.find("XDG_RUNTIME_DIR"), std::string::npos) << ran.err;
    EXPECT_EQ(instance.errors().find("XDG_RUNTIME_DIR"), std::string::npos) << instance.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolder,
    ::testing::Values(
        RuntimeFolderCase{"private", "", std::filesystem::perms::owner_all, true},
        RuntimeFolderCase{"unset", "-u XDG_RUNTIME_DIR", std::filesystem::perms::owner_all, false},
        RuntimeFolderCase{"openToOthers", "",
                          std::filesystem::perms::owner_all | std::filesystem::perms::others_exec, false},
        RuntimeFolderCase{"relative", "XDG_RUNTIME_DIR=run", std::filesystem::perms::owner_all, false},
        RuntimeFolderCase{"anotherUsers", "", std::filesystem::perms::owner_all, false, true}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ovramac
