/*
 * Starts one project, web, through six entries and checks that they end alike: one detached
 * process with the same terminal script line, and the sentence "Started Codex in web". Each case
 * holds a pointer to a fixture method that asks for the launch in its entry's way and returns what
 * that entry shows. The two entries that open something again need an earlier launch, so the test
 * makes one through the phone first. Entries that hand nothing back get their sentence from the
 * launcher's signals.
 */
#include "ovramac/cli/CommandLine.h"
#include "ovramac/cli/CommandRunner.h"
#include "ovramac/cli/FileCommandTarget.h"
#include "ovramac/cli/LiveCommandTarget.h"

#include "fixtures/CompanionFixture.h"

#include <atomic>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

// Every way a launch is asked for ends in the one launcher: the same window opens, and each
// entry tells the same outcome in its own place.
class LaunchEntries;

// The name also picks the cases that need an earlier launch, so renaming an entry means changing
// the comparison in the test body too.
struct EntryCase {
    std::string_view name;
    // Asks for the launch of web's default tool; gives what this entry shows of the outcome.
    std::string (LaunchEntries::*launch)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntryCase; without it a case is printed as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.name;
}

class LaunchEntries : public CompanionFixture, public ::testing::WithParamInterface<EntryCase> {
public:
    void SetUp() override {
        web = project("1", "web", "codex");
        writeProjects({web});
        writeConfig();
        server.setScript([this](const FakeOvraServer::Request& r) {
            // exchange reads and clears the flag in one step, so setting it once gives one spoken
            // launch; later listens get the idle answer.
            if (r.tool == "listen" && phoneSays.exchange(false)) return FakeOvraServer::said({"open web"});
            return FakeOvraServer::idle(r);
        });
    }

    // Waits for the next launch to be told, started or not.
    std::string nextLaunchLine(const std::function<void()>& ask) {
        std::string line;
        const auto told = [&](const QString& text) { line = text.toStdString(); };
        // Connected before ask runs, so an outcome told during that call is caught too. Both
        // connections write to a local by reference and must be cut before returning.
        const auto started = QObject::connect(&state->launcher(), &Launcher::launched, told);
        const auto failed = QObject::connect(&state->launcher(), &Launcher::notStarted, told);
        ask();
        EXPECT_TRUE(waitFor([&] { return !line.empty(); }, 10000));
        QObject::disconnect(started);
        QObject::disconnect(failed);
        return line;
    }
    std::string phoneLaunch() {
        return nextLaunchLine([&] { phoneSays = true; });
    }
    std::string phone() {
        const auto line = phoneLaunch();
        // The phone hears it in its own words.
        EXPECT_TRUE(waitFor([&] { return server.count("tell") >= 1; }));
        return line;
    }
    std::string panel() { return QCoro::waitFor(state->launchProject(state->projects()[0])).localSentence(); }
    std::string recent() {
        return nextLaunchLine([&] { state->launcher().reopen(state->launcher().recentLaunches().at(0)); });
    }
    std::string notificationAction() {
        EXPECT_EQ(notifier.actions.back().label, "Open Again");
        return nextLaunchLine([&] { notifier.actions.back().run(); });
    }
    std::string commandLineWithAnInstance() {
        LiveCommandTarget target(*state);
        return commandLine(target);
    }
    std::string commandLineWithoutAnInstance() {
        FileCommandTarget target(commandServices());
        return commandLine(target);
    }
    std::string commandLine(CommandTarget& target) {
        const auto outcome =
            QCoro::waitFor(CommandRunner::run(*CommandLine::parse({"launch", "web"}).command, target));
        // A failure hands back the error text, which then shows in the failed comparison. Success
        // keeps the first line only; with no line break, find gives npos and substr takes the
        // whole text.
        return outcome.exitCode == 0 ? outcome.out.substr(0, outcome.out.find('\n')) : outcome.err;
    }
    CommandServices commandServices() {
        return {fileSystem, runner,    processListing, terminal,    settings,
                {},         fallbacks, commandLookup,  agentWindows};
    }

    ApprovedProject web;
    std::atomic<bool> phoneSays{false};
};

TEST_P(LaunchEntries, OpenTheSameWindowAndTellTheSameOutcome) {
    auto& s = startLooked();
    ASSERT_TRUE(waitFor([&] { return s.serverConnected(); }));
    // Recent and the notification open again what a launch before them opened.
    const auto& c = GetParam();
    if (c.name == "Recent" || c.name == "NotificationAction") {
        ASSERT_EQ(phoneLaunch(), "Started Codex in web");
        // Dropped so that the count of one below stands for the second launch alone.
        processes.detached.clear();
    }
    EXPECT_EQ((this->*c.launch)(), "Started Codex in web");
    ASSERT_EQ(processes.detached.size(), 1U);
    EXPECT_EQ(processes.detached[0].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + web.path + "' && codex"));
}

INSTANTIATE_TEST_SUITE_P(
    Entry, LaunchEntries,
    ::testing::Values(EntryCase{"Phone", &LaunchEntries::phone}, EntryCase{"Panel", &LaunchEntries::panel},
                      EntryCase{"Recent", &LaunchEntries::recent},
                      EntryCase{"NotificationAction", &LaunchEntries::notificationAction},
                      EntryCase{"CommandLineWithAnInstance", &LaunchEntries::commandLineWithAnInstance},
                      EntryCase{"CommandLineWithoutAnInstance",
                                &LaunchEntries::commandLineWithoutAnInstance}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
