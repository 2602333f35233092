/*
 * Drives the companion's listen loop against a fake Ovra server and checks the status line, the
 * connected and phone-live flags and the requests sent. In a pass the loop reads the config, asks
 * for presence and, when that succeeds, sends a listen, then pauses before the next pass. What has
 * to hold from the first pass on is set before start(); after that the tests wait on conditions
 * while the event loop turns. The server can hold its answers until release(), which lets a test
 * flick the switch in the middle of a request.
 */
#include "fixtures/CompanionFixture.h"
#include "fixtures/TimeFactor.h"

#include <QNetworkReply>
#include <QTimer>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;
using Reply = FakeOvraServer::Reply;
using namespace std::chrono_literals;

// Without a display (these tests run in a bare QCoreApplication) the setup line names the command.
const QString setupText = "Run npx getovra or ovramac connect URL to configure ~/.ovra/config.json";
const QString idleText = QString::fromUtf8("Connected \u00b7 iPhone idle");

class ListenLoop : public CompanionFixture {};

// The first checks come before the test turns the event loop, so they see the state ahead of a
// finished pass; the setup line comes once the loop has run. No request may reach the server, as
// there is no address to ask.
TEST_F(ListenLoop, StartsCheckingAndWithoutAConfigAsksForSetup) {
    auto& s = start();
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    EXPECT_TRUE(s.isListening());
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == setupText; }));
    EXPECT_FALSE(s.serverConnected());
    EXPECT_TRUE(server.requests().empty());
}

struct PresenceCase {
    std::string_view name;
    std::function<Reply()> presence;
    QString status;
    // Also decides whether a listen is expected: the loop listens only after a presence that
    // succeeded.
    bool connected;
    bool phoneLive;
};

class ListenLoopPresence : public CompanionFixture, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(ListenLoopPresence, FollowsTheStatusSummary) {
    const auto& c = GetParam();
    server.setScript([&](const FakeOvraServer::Request& r) {
        return r.tool == "presence" ? c.presence() : FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    // A second presence means the first pass is over, so its listen, if there was one, has been
    // counted. Idle gives presence, listen, presence and a count above zero; ServerError gives
    // presence, presence and a count of zero, which matches connected being false.
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 2; }));
    EXPECT_EQ(s.statusMessage(), c.status);
    EXPECT_EQ(s.serverConnected(), c.connected);
    EXPECT_EQ(s.phoneLive(), c.phoneLive);
    EXPECT_EQ(server.count("listen") > 0, c.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListenLoopPresence,
    ::testing::Values(PresenceCase{"Live",
                                   [] {
                                       return FakeOvraServer::structured({{"phone_live", true}});
                                   },
                                   "iPhone is Live", true, true},
                      PresenceCase{"Idle",
                                   [] {
                                       return FakeOvraServer::structured({{"phone_live", false}});
                                   },
                                   idleText, true, false},
                      PresenceCase{"NoFlag",
                                   [] { return FakeOvraServer::structured(nlohmann::json::object()); },
                                   idleText, true, false},
                      PresenceCase{"FlagNotBoolean",
                                   [] {
                                       // Text is not a boolean, so the phone counts as idle, yet
                                       // the answer itself is good and the server counts as
                                       // connected.
                                       return FakeOvraServer::structured({{"phone_live", "yes"}});
                                   },
                                   idleText, true, false},
                      PresenceCase{"ServerError",
                                   [] {
                                       return Reply{500, "oops"};
                                   },
                                   "Offline, retrying", false, false},
                      PresenceCase{"NotJson",
                                   [] {
                                       // Status 200 is not enough: a body that does not parse
                                       // counts as a failed presence.
                                       return Reply{200, "<html>"};
                                   },
                                   "Offline, retrying", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed presence says nothing about the phone, so only the connected flag falls and the last
// known phone state stays. The script reads up at each request, so changing it takes effect from
// the next presence.
TEST_F(ListenLoop, AFailedPresenceKeepsThePhoneLive) {
    bool up = true;
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence")
            return up ? FakeOvraServer::structured({{"phone_live", true}}) : Reply{500, ""};
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.phoneLive(); }));
    up = false;
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == "Offline, retrying"; }));
    EXPECT_FALSE(s.serverConnected());
    EXPECT_TRUE(s.phoneLive());
}

TEST_F(ListenLoop, PhoneGoingQuietSwitchesTheStatusBack) {
    bool live = true;
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence")
            return live ? FakeOvraServer::structured({{"phone_live", true}})
                        : FakeOvraServer::structured(nlohmann::json::object());
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == "iPhone is Live"; }));
    // From here the answer carries no phone_live at all. Unlike a failed request, a good answer
    // with the flag missing has to clear an earlier true.
    live = false;
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == idleText; }));
}

TEST_F(ListenLoop, PicksUpAConfigCreatedOrRemovedWhileRunning) {
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == setupText; }));
    // The loop looks for the file again in later passes, so no restart is needed when it appears
    // or when it goes.
    writeConfig();
    ASSERT_TRUE(waitFor([&] { return s.serverConnected(); }));
    EXPECT_EQ(s.statusMessage(), idleText);
    removeConfig();
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == setupText && !s.serverConnected(); }));
}

struct AddressCase {
    std::string_view name;
    std::string url;
};

class UnusableAddress : public CompanionFixture, public ::testing::WithParamInterface<AddressCase> {};

// The local picture is kept current, the status says what to fix, and the file is read again.
TEST_P(UnusableAddress, IsSaidAndTheFileIsReadAgain) {
    writeConfig(GetParam().url);
    processListing.names = std::string("codex\n");
    auto& s = start();
    // Changed after start, so gemini can show up only through a look at the processes made while
    // the address is unusable.
    processListing.names = std::string("gemini\n");
    ASSERT_TRUE(waitFor([&] { return s.activeLocalTools() == std::vector{SupportedAgentTool::gemini}; }));
    ASSERT_TRUE(waitFor(
        [&] { return s.statusMessage() == "The server address in ~/.ovra/config.json is not usable"; }));
    EXPECT_FALSE(s.serverConnected());
    EXPECT_TRUE(server.requests().empty());
    // A usable address in the file is enough to connect; neither a restart nor the switch is
    // involved.
    writeConfig();
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == "Connected \u00b7 iPhone idle"; }));
}

INSTANTIATE_TEST_SUITE_P(Urls, UnusableAddress,
                         ::testing::Values(AddressCase{"Empty", ""},
                                           AddressCase{"NotAnAddress", "http://[bad"},
                                           AddressCase{"NoScheme", "127.0.0.1:8080/mcp"},
                                           AddressCase{"NoHost", "http:///mcp"},
                                           AddressCase{"OtherScheme", "ftp://127.0.0.1/mcp"}),
                         [](const auto& info) { return std::string(info.param.name); });

// As ssh does for its keys: a config that someone else could have changed is not used.
struct ConfigAccessCase {
    std::string_view name;
    // Runs on a file already set to 0600, so each case departs from the accepted state in its own
    // way.
    std::function<void(const std::string& path)> change;
    QString status;
    QStringList notices;
};

class ConfigAccess : public CompanionFixture, public ::testing::WithParamInterface<ConfigAccessCase> {};

TEST_P(ConfigAccess, DecidesWhetherTheServerIsAsked) {
    // The mode a new file gets can depend on the umask, so it is set outright before the case
    // changes it.
    writeConfig();
    const auto path = home / ".ovra/config.json";
    ::chmod(path.c_str(), 0600);
    GetParam().change(path);
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == GetParam().status; }));
    EXPECT_EQ(s.notices(), GetParam().notices);
    // The connected text stands for a config that is used. In the other cases the file must be
    // refused before a request is sent on the strength of it.
    if (GetParam().status != "Connected \u00b7 iPhone idle") {
        EXPECT_TRUE(server.requests().empty());
        EXPECT_FALSE(s.serverConnected());
    }
}

// Reading by others (0604) only adds a notice, while a write bit for the group (0620) or for
// others (0666) keeps the file from being used.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConfigAccess,
    ::testing::Values(
        ConfigAccessCase{"Private", [](const std::string&) {}, "Connected \u00b7 iPhone idle", {}},
        ConfigAccessCase{"ReadableByOthers",
                         [](const std::string& p) { ::chmod(p.c_str(), 0604); },
                         "Connected \u00b7 iPhone idle",
                         {"Other users can read ~/.ovra/config.json: chmod 600 ~/.ovra/config.json"}},
        ConfigAccessCase{"WritableByGroup",
                         [](const std::string& p) { ::chmod(p.c_str(), 0620); },
                         "Fix permissions: chmod 600 ~/.ovra/config.json",
                         {}},
        ConfigAccessCase{"WritableByOthers",
                         [](const std::string& p) { ::chmod(p.c_str(), 0666); },
                         "Fix permissions: chmod 600 ~/.ovra/config.json",
                         {}},
        // Root may give a file away; the tests run as root in CI.
        ConfigAccessCase{
            "OwnedBySomeoneElse",
            [](const std::string& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); },
            "Not used: ~/.ovra/config.json belongs to another user. Remove it and set it up again",
            {}},
        ConfigAccessCase{"LargerThanOneMegabyte",
                         [](const std::string& p) {
                             // The key alone is 1u << 20 = 1048576 characters, so the address and
                             // the JSON around it push the file past one megabyte. Opening the
                             // file for writing empties it but keeps its 0600 mode and its owner,
                             // so access is not what decides here. The outcome is the setup line,
                             // as with no config.
                             std::ofstream(p) << nlohmann::json{{"url", "http://127.0.0.1:1/"},
                                                                {"key", std::string(1u << 20, 'k')}}
                                                     .dump();
                         },
                         "Run npx getovra or ovramac connect URL to configure ~/.ovra/config.json",
                         {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Notices are compared as a whole list, so the file is set to 0600 each time to keep the one about
// other users reading it out. https and the loopback hosts bring no warning, as the key is then
// encrypted or stays on this machine.
TEST_F(ListenLoop, PlainHttpToAnotherMachineIsWarnedAbout) {
    writeConfig("http://ovra.example.invalid/mcp");
    ::chmod((home / ".ovra/config.json").c_str(), 0600);
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return !s.notices().isEmpty(); }));
    EXPECT_EQ(s.notices(),
              QStringList{"Plain http: your Ovra key is sent unencrypted to ovra.example.invalid"});
    for (const auto* url :
         {"https://ovra.example.invalid/mcp", "http://localhost:1/mcp", "http://[::1]:1/mcp"}) {
        writeConfig(url);
        ::chmod((home / ".ovra/config.json").c_str(), 0600);
        EXPECT_TRUE(waitFor([&] { return s.notices().isEmpty(); })) << url;
    }
}

TEST_F(ListenLoop, SwitchedOffDuringPresenceEndsOfflineWithoutListening) {
    server.setScript(FakeOvraServer::holding("presence"));
    writeConfig();
    auto& s = start();
    // One open request means the presence has arrived and is being held, so the switch falls in
    // the middle of it.
    ASSERT_TRUE(waitFor([&] { return server.open() == 1; }));
    s.setRemoteLauncherEnabled(false);
    // Checked without turning the event loop: switching off must settle the state before it
    // returns.
    EXPECT_EQ(s.statusMessage(), "Offline, retrying");
    EXPECT_FALSE(s.serverConnected());
    EXPECT_FALSE(s.isListening());
    // Set before release(), so that the requests of the new loop are not held as well.
    server.setScript(FakeOvraServer::idle);
    server.release();
    // Back on: the next request is the new loop's presence, with no listen of the old one before.
    s.setRemoteLauncherEnabled(true);
    ASSERT_TRUE(waitFor([&] { return server.count("listen") >= 1; }));
    const auto tools = server.tools();
    // The first presence is the held one, the second the new loop's. Had the old loop gone on with
    // its answer, a listen could stand in second place.
    EXPECT_EQ((std::vector(tools.begin(), tools.begin() + 3)),
              (std::vector<std::string>{"presence", "presence", "listen"}));
}

// Here presence was already answered when the switch falls, so there is a good status to keep;
// when presence itself is cut short there is none yet, and the loop ends offline.
TEST_F(ListenLoop, SwitchedOffDuringListenEndsWithTheStatusKept) {
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1 && server.open() == 1; }));
    s.setRemoteLauncherEnabled(false);
    EXPECT_EQ(s.statusMessage(), idleText);
    EXPECT_TRUE(s.serverConnected());
    server.setScript(FakeOvraServer::idle);
    server.release();
    s.setRemoteLauncherEnabled(true);
    ASSERT_TRUE(waitFor([&] { return server.count("listen") >= 2; }));
    // The second listen has to follow a new presence: a restarted loop begins a whole pass and
    // does not take up the listen that was cut short.
    const auto tools = server.tools();
    EXPECT_EQ((std::vector(tools.begin(), tools.begin() + 4)),
              (std::vector<std::string>{"presence", "listen", "presence", "listen"}));
}

TEST_F(ListenLoop, SwitchedBackOnRestartsAtOnce) {
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.serverConnected(); }));
    s.setRemoteLauncherEnabled(false);
    // Taken while off. As a count it is also the index of the first request after it: with 4
    // requests so far, requests[4] is the next one.
    const auto before = server.requests().size();
    const auto switchedOn = std::chrono::steady_clock::now();
    s.setRemoteLauncherEnabled(true);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() > before; }));
    // Nothing was asked while it was off, and the first request after is a presence.
    const auto requests = server.requests();
    EXPECT_GE(requests[before].receivedAt, switchedOn);
    EXPECT_EQ(requests[before].tool, "presence");
}

TEST_F(ListenLoop, AStoredOffKeepsTheLoopFromStarting) {
    settings.setBool("remoteLauncherEnabled", false);
    writeConfig();
    auto& s = start();
    EXPECT_FALSE(s.isListening());
    const auto switchedOn = std::chrono::steady_clock::now();
    s.setRemoteLauncherEnabled(true);
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
    // front() is the first request the server got, so a time after the switch shows that none went
    // out while the stored setting was off.
    EXPECT_GE(server.requests().front().receivedAt, switchedOn);
}

TEST_F(ListenLoop, AStoredOffLeavesTheStatusUnchecked) {
    settings.setBool("remoteLauncherEnabled", false);
    writeConfig();
    auto& s = start();
    EXPECT_FALSE(s.isListening());
    // With no pass run, the start-up text stays; "Offline, retrying" is for a loop that was
    // running.
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    EXPECT_FALSE(s.serverConnected());
}

TEST_F(ListenLoop, PausesTheRealDurations) {
    // Puts the default durations in place of the fixture's, before start() so that the first pass
    // already runs with them.
    timing = LoopTiming{};
    writeConfig();
    start();
    ASSERT_TRUE(waitFor([&] { return server.count("presence") == 2; }, 6000));
    const auto requests = requestsFor("presence");
    // Measured from the first listen to the second presence, as the pause comes after the listen
    // is answered. The lower bound allows 100 ms less than the two seconds.
    const auto gap = requests[1].receivedAt - requestsFor("listen")[0].receivedAt;
    EXPECT_GE(gap, 1900ms);
    // The two seconds, and a moment for the pass between that a slow run stretches.
    EXPECT_LT(gap, 2000ms + testing::slowed(1000ms));

    // Without a config the pause is the ten seconds of setup.
    removeConfig();
    ASSERT_TRUE(waitFor([&] { return state->statusMessage() == setupText; }, 4000));
    // clock.durations keeps the pauses asked for, so the ten seconds are checked by the request
    // for them and not waited out.
    ASSERT_TRUE(waitFor([&] { return !clock.durations.empty() && clock.durations.back() == 10000ms; }));
}

// Qt can let an aborted reply finish a second time, from a queued event, after the call that
// waited on it has ended; that must touch nothing.
TEST_F(ListenLoop, AReplyFinishingAgainAfterTheSwitchTouchesNothing) {
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1 && server.open() == 1; }));
    // The replies are children of the network manager, which is how the test gets at them. They
    // are collected while the listen is held, so the one the switch cuts short is among them.
    const auto replies = network.findChildren<QNetworkReply*>();
    s.setRemoteLauncherEnabled(false);
    // Still there: their deletion waits for the event loop.
    for (QNetworkReply* reply : replies)
        emit reply->finished();
    server.setScript(FakeOvraServer::idle);
    server.release();
    s.setRemoteLauncherEnabled(true);
    EXPECT_TRUE(waitFor([&] { return server.count("listen") >= 2; }));
}

// The user's switch, flicked at random moments against a server that holds its answers.
TEST_F(ListenLoop, SurvivesTheSwitchFlickedFiveHundredTimes) {
    // Listens are held each time, other requests when the text of their arguments has a length
    // divisible by three. An empty object, two characters long, gives 2 % 3 = 2 and is answered at
    // once.
    server.setScript([](const FakeOvraServer::Request& r) {
        auto reply = FakeOvraServer::idle(r);
        reply.hold = r.tool == "listen" || r.arguments.dump().size() % 3 == 0;
        return reply;
    });
    writeConfig();
    auto& s = start();
    // A fixed seed gives the same draws at each run, though the timing of the server's answers can
    // still vary.
    std::mt19937 random(12);
    for (int i = 0; i < 500; ++i) {
        // Even rounds switch off and odd ones on, so round 0 stops the running loop and round 499
        // leaves it on. When zero turns are drawn, the next flick comes before the event loop has
        // run at all.
        s.setRemoteLauncherEnabled(i % 2 == 1);
        const auto turns = std::uniform_int_distribution<int>(0, 6)(random);
        for (int t = 0; t < turns; ++t)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Happens at 0, 50 and so on up to 450, ten times in all, so that held answers are let go
        // while the flicking continues.
        if (i % 50 == 0) server.release();
    }
    server.setScript(FakeOvraServer::idle);
    server.release();
    s.setRemoteLauncherEnabled(true);
    // The flicks have sent listens of their own, so the count starts here. Waiting for two more
    // shows that a pass ended and another followed; a single one could belong to a pass that then
    // got stuck.
    const auto before = server.count("listen");
    EXPECT_TRUE(waitFor([&] { return server.count("listen") >= before + 2; }, 10000));
    EXPECT_EQ(s.statusMessage(), idleText);
}

// A pass that hangs where no deadline looks (here a pause that never ends) does not stop the
// loop for good: it is taken for stopped, said to be offline, and started again.
TEST_F(ListenLoop, ALoopThatStopsStartingPassesIsStartedAgain) {
    // A short margin, so that the stall is noticed within the test's wait.
    timing.stallMargin = 300ms;
    // Picks the pause after a poll by its length; pauses of another length are not held.
    clock.holdIf = [&](std::chrono::milliseconds d) { return d == timing.afterPoll; };
    writeConfig();
    auto& s = start();
    std::vector<QString> statuses;
    // Connected before the test turns the event loop, so the list begins with the first change and
    // leaves out the start-up text. It is compared whole: offline must be said between the two
    // connected lines.
    QObject::connect(&s.serverLink(), &ServerLink::statusMessageChanged,
                     [&] { statuses.push_back(s.statusMessage()); });
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 1; }));
    // The held pause stands between the first pass and the next, so further presences show a loop
    // that was started afresh.
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 3; }, 15000)) << "the loop stayed stopped";
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == idleText; }));
    EXPECT_EQ(statuses, (std::vector<QString>{idleText, "Offline, retrying", idleText}));
}

// What a pass throws (here a launch that cannot start its child) ends that pass, never the loop.
TEST_F(ListenLoop, APassThatThrowsIsFollowedByTheNext) {
    const auto web = project("W1", "web", "claude");
    writeProjects({web});
    // Each listen brings the same spoken launch, and starting its child throws. Waiting for a
    // third listen asks the loop to get past two such passes and not just one.
    processes.startThrows = true;
    server.setScript([](const FakeOvraServer::Request& r) {
        if (r.tool == "listen")
            return FakeOvraServer::said({"start claude in web and ask it to fix the tests"});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    start();
    EXPECT_TRUE(waitFor([&] { return server.count("listen") >= 3; }, 10000));
}

// What waits for the loop's first request runs once: when that request is out (the server holds
// it unanswered, so no pass ends), when a pass ended with none sent, or at once with the voice
// launcher off; and not again when the other signs come after.
struct FirstRequestCase {
    std::string_view name;
    bool configured;
    // When false, the switch goes off before the callback is handed over, so there is no request
    // left to wait for.
    bool launcherOn;
};

class AfterFirstRequest : public CompanionFixture, public ::testing::WithParamInterface<FirstRequestCase> {};

TEST_P(AfterFirstRequest, RunsOnce) {
    server.setScript(FakeOvraServer::holding("presence"));
    if (GetParam().configured) writeConfig();
    auto& s = start();
    if (!GetParam().launcherOn) {
        ASSERT_TRUE(s.setRemoteLauncherEnabled(false));
    }
    int runs = 0;
    s.afterFirstRequest([&] { ++runs; });
    // Set just after the second it waits at most, so it fires after that one.
    bool secondGone = false;
    QTimer::singleShot(std::chrono::seconds(1), [&] { secondGone = true; });
    ASSERT_TRUE(waitFor([&] { return runs == 1; }));
    if (GetParam().configured && GetParam().launcherOn) {
        EXPECT_TRUE(waitFor([&] { return server.count("presence") == 1; }));
        // The callback has run while presence is still unanswered: it waits for the request to go
        // out, not for its answer.
        EXPECT_FALSE(s.serverConnected());
        // The pass goes on: more requests go out, and it ends.
        server.release();
    }
    if (GetParam().launcherOn) {
        EXPECT_TRUE(waitForPasses(1, 20000));
    }
    // Keeps the event loop turning past the one-second limit, so that a second run set off by the
    // timer, the request or the end of the pass would show in the count below.
    ASSERT_TRUE(waitFor([&] { return secondGone; }, 20000));
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, AfterFirstRequest,
                         ::testing::Values(FirstRequestCase{"RequestOut", true, true},
                                           FirstRequestCase{"PassWithoutRequest", false, true},
                                           FirstRequestCase{"LauncherOff", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
