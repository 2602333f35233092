/*
 * Runs a ServerLink against a fake server and checks the status it shows, the texts it hands to
 * the app and the calls it sends back. ServerLinkTest owns the link and what it is built from; a
 * test scripts the server, writes a config and then calls start(), whose hooks record into passes
 * and heard. The link moves on while waitFor runs the event loop, so a test waits for a condition
 * before it checks the outcome. Two parameterized suites repeat the same steps over tables of
 * presence and listen failures, and cases with a trickling reply expire the deadline through clock
 * instead of waiting for it.
 */
#include "ovramac/app/ServerLink.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/TestFileSystem.h"
#include "fakes/TestLoopClock.h"
#include "fakes/UntrustedTlsServer.h"
#include "fixtures/TempDir.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::FakeOvraServer;

// The link on its own, against a fake server, with hooks that note what it asked of the app.
class ServerLinkTest : public ::testing::Test {
protected:
    // The link goes first, while the members its hooks write to still exist: passes and heard are
    // declared after link, so default destruction would end them before it. Held calls are then
    // released and pending events delivered before the server stops.
    ~ServerLinkTest() override {
        link.reset();
        server.release();
        QCoreApplication::processEvents();
        server.stop();
    }

    void writeConfig() { writeConfig(server.url()); }
    // The stream is a temporary, so the file is flushed and closed before the mode is set and the
    // rename happens. Setting 0600 on the new file first means config.json does not appear under
    // its final name with wider permissions.
    void writeConfig(const std::string& url) {
        std::filesystem::create_directories(home / ".ovra");
        // Replaced whole, so that a pass never reads it half written.
        std::ofstream(home / ".ovra/config.new") << nlohmann::json{{"url", url}, {"key", "k"}}.dump();
        ::chmod((home / ".ovra/config.new").c_str(), 0600);
        std::filesystem::rename(home / ".ovra/config.new", home / ".ovra/config.json");
    }
    // Call it after the script and config are in place, unless the test is about their absence.
    // Signals are connected on the returned link, so what a test collects starts after
    // startListening().
    ServerLink& start() {
        ServerLink::Hooks hooks{[this] { ++passes; },
                                [this](const std::string& spoken, PhoneDialogue::Budget& budget)
                                    -> QCoro::Task<std::vector<PhoneDialogue::Call>> {
                                    // Noted before the budget is looked at, so heard also lists
                                    // the texts whose launch is skipped.
                                    heard.push_back(spoken);
                                    if (budget.launches == 0) {
                                        // Only counted here, with no answer returned; the line
                                        // about skipped launches that the server receives is the
                                        // link's own work.
                                        ++budget.skippedLaunches;
                                        co_return std::vector<PhoneDialogue::Call>{};
                                    }
                                    --budget.launches;
                                    co_return std::vector<PhoneDialogue::Call>{
                                        {"tell", PhoneDialogue::tellArguments("heard " + spoken)}};
                                }};
        link = std::make_unique<ServerLink>(fileSystem, network, timing, clock, nullptr, std::move(hooks));
        link->startListening();
        return *link;
    }
    // Runs the event loop until the condition holds, or gives false after ten seconds. The network
    // replies and coroutines of the link need that loop to go on.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    // What the link said to the phone, in the order the server recorded the requests; presence and
    // listen calls are left out.
    std::vector<std::string> tells() const {
        std::vector<std::string> spoken;
        for (const auto& r : server.requests())
            if (r.tool == "tell") spoken.push_back(r.arguments["spoken"]);
        return spoken;
    }

    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    QNetworkAccessManager network;
    // The 2000ms is the request bound, which the expected text repeats as "within 2 seconds";
    // change both together.
    LoopTiming timing{30ms, 60ms, 2000ms};
    testing::TestLoopClock clock;
    FakeOvraServer server;
    std::unique_ptr<ServerLink> link;
    int passes = 0;
    std::vector<std::string> heard;
};

TEST_F(ServerLinkTest, WithoutAConfigAsksForSetupAndRunsNoPass) {
    auto& s = start();
    EXPECT_EQ(s.statusMessage(), "Checking Ovra server...");
    QSignalSpy ended(&s, &ServerLink::passEnded);
    // Two ended passes show that the loop keeps going without a config, while the passes hook
    // stays uncalled and the server unasked.
    ASSERT_TRUE(waitFor([&] { return ended.count() >= 2; }));
    EXPECT_EQ(s.statusMessage(), "Run npx getovra or ovramac connect URL to configure ~/.ovra/config.json");
    EXPECT_EQ(passes, 0);
    EXPECT_TRUE(server.requests().empty());
}

// Each distinct text is handed over once, in order, and what the app answers goes out in that
// order before the line about skipped launches.
TEST_F(ServerLinkTest, HandsEachTextOverOnceAndSendsTheAnswersInOrder) {
    std::atomic<bool> answered{false};
    server.setScript([&](const FakeOvraServer::Request& r) {
        // exchange gives back the old value, so only the first listen carries the five texts and
        // later ones get the idle answer.
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said({"one", "two", "one", "three", "four"});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return tells().size() == 4; })) << tells().size();
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two", "three", "four"}));
    // Five texts come in and the second "one" is dropped, leaving four. The first three use up the
    // launches of the message, 3 to 0; "four" finds none left, raises skippedLaunches to 1 and so
    // yields the closing line instead of an answer.
    EXPECT_EQ(tells(), (std::vector<std::string>{
                           "heard one", "heard two", "heard three",
                           "Skipped 1 launch: Ovra Mac starts at most 3 per message and 10 per minute."}));
    EXPECT_TRUE(s.serverConnected());
    EXPECT_EQ(s.statusMessage(), "Connected \u00b7 iPhone idle");
    EXPECT_GE(passes, 1);
}

TEST_F(ServerLinkTest, AStoppedLinkAsksNothingMore) {
    server.setScript(FakeOvraServer::holding("listen"));
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") == 1; }));
    // Connected after the start, so the one change it counts is the switching off.
    QSignalSpy listening(&s, &ServerLink::listeningChanged);
    s.stopListening();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(listening.count(), 1);
    // The loop has ended within the stop: whatever the held call now finishes with reaches nobody.
    const auto asked = server.requests().size();
    server.release();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_TRUE(heard.empty());
}

// The link is not started here: signalPause works without the loop and reads the config at each
// call. The three outcomes are no value without a config, true when the server accepts the tell,
// and false when it answers 500.
TEST_F(ServerLinkTest, APauseNoticeSaysWhetherTheServerTookIt) {
    server.setScript(FakeOvraServer::idle);
    ServerLink s(fileSystem, network, timing, clock, nullptr, {});
    EXPECT_EQ(QCoro::waitFor(s.signalPause()), std::nullopt);
    writeConfig();
    EXPECT_EQ(QCoro::waitFor(s.signalPause()), true);
    EXPECT_EQ(tells(), std::vector<std::string>{"Paused all agents from your Mac menu bar."});
    server.setScript([](const FakeOvraServer::Request&) { return FakeOvraServer::Reply{500, "{}"}; });
    EXPECT_EQ(QCoro::waitFor(s.signalPause()), false);
}

const QString offlineText = QStringLiteral("Offline, retrying");
const QString idleText = QString::fromUtf8("Connected \u00b7 iPhone idle");
const QString refusedKey = QStringLiteral("The server refused the access key. Connect again with a new key.");

// Where the first presence call of the test goes, and what it meets there.
enum class Meets { reply, nobody, untrustedCertificate, plainHttp };

// presence is used only with Meets::reply; the other cases fail before a scripted answer matters
// and leave it empty. detail is compared whole, not by its beginning.
struct DetailCase {
    std::string_view name;
    Meets meets;
    FakeOvraServer::Reply presence;
    // The reply trickles: only the deadline ends it, and the test ends it rather than waiting.
    bool endedByTheDeadline;
    QString detail;
};

class ServerLinkDetail : public ServerLinkTest, public ::testing::WithParamInterface<DetailCase> {};

// Under "Offline, retrying", the line names what kept presence from answering, until a good pass.
TEST_P(ServerLinkDetail, NamesTheCauseUntilAGoodPass) {
    const auto& c = GetParam();
    std::unique_ptr<FakeOvraServer> gone;
    std::unique_ptr<testing::UntrustedTlsServer> tls;
    switch (c.meets) {
    case Meets::reply:
        server.setScript([&](const FakeOvraServer::Request& r) {
            return r.tool == "presence" ? c.presence : FakeOvraServer::idle(r);
        });
        writeConfig();
        break;
    case Meets::nobody:
        gone = std::make_unique<FakeOvraServer>();
        // Stopping the server frees its port but leaves the address readable, so the config names
        // a port that refuses connections.
        gone->stop();
        writeConfig(gone->url());
        break;
    case Meets::untrustedCertificate:
        tls = std::make_unique<testing::UntrustedTlsServer>();
        ASSERT_TRUE(tls->ready()) << "no certificate could be made with openssl";
        writeConfig(tls->url());
        break;
    case Meets::plainHttp:
        writeConfig(server.url().replace(0, 4, "https"));
        break;
    }
    auto& s = start();
    std::vector<QString> details;
    QObject::connect(&s, &ServerLink::statusDetailChanged, [&] { details.push_back(s.statusDetail()); });
    if (c.endedByTheDeadline) {
        // The deadline is expired only once the request has reached the server, so it is that
        // exchange which ends.
        ASSERT_TRUE(waitFor([&] { return server.count("presence") == 1; }));
        clock.expire(timing.requestTimeout);
    }
    ASSERT_TRUE(waitFor([&] { return !s.statusDetail().isEmpty(); })) << s.statusMessage().toStdString();
    EXPECT_EQ(s.statusDetail(), c.detail);
    EXPECT_EQ(s.statusMessage(), offlineText);
    EXPECT_FALSE(s.serverConnected());

    // The cause goes: the server answers as it should.
    server.setScript(FakeOvraServer::idle);
    // With Meets::reply the config already points at this server and the new script is enough; the
    // other cases must be led to it by a new config.
    if (c.meets != Meets::reply) writeConfig();
    ASSERT_TRUE(waitFor([&] { return server.count("listen") >= 1 && s.statusDetail().isEmpty(); }));
    EXPECT_EQ(s.statusMessage(), idleText);
    // Told once, and taken back once: a pass that meets the same cause again does not flicker.
    EXPECT_EQ(details, (std::vector<QString>{c.detail, QString()}));
}

// The body is a good presence answer saying the phone is live, so the status code alone has to
// make the pass fail.
FakeOvraServer::Reply withStatus(int status) {
    return {status, FakeOvraServer::structured({{"phone_live", true}}).body};
}
FakeOvraServer::Reply trickling() {
    auto reply = FakeOvraServer::structured({{"phone_live", true}});
    reply.trickle = 100ms;
    return reply;
}

// 401 and 403 share the text about the key, while 302 is told by its number like 404 and 500. The
// html case answers 200, so there only the body gives the failure away. Names become part of the
// test names and must be unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Causes, ServerLinkDetail,
    ::testing::Values(
        DetailCase{"Unauthorized", Meets::reply, withStatus(401), false, refusedKey},
        DetailCase{"Forbidden", Meets::reply, withStatus(403), false, refusedKey},
        DetailCase{"NotFound", Meets::reply, withStatus(404), false, "The server answered HTTP 404."},
        DetailCase{"ServerError", Meets::reply, withStatus(500), false, "The server answered HTTP 500."},
        DetailCase{"Redirect", Meets::reply, withStatus(302), false, "The server answered HTTP 302."},
        DetailCase{"NotAToolReply",
                   Meets::reply,
                   {200, "<html>busy</html>"},
                   false,
                   QString::fromUtf8("The server\u2019s answer couldn\u2019t be read.")},
        DetailCase{"TricklingPastTheDeadline", Meets::reply, trickling(), true,
                   QString::fromUtf8("Can\u2019t reach 127.0.0.1: no complete answer within 2 seconds")},
        DetailCase{"NobodyListens",
                   Meets::nobody,
                   {},
                   false,
                   QString::fromUtf8("Can\u2019t reach 127.0.0.1: Connection refused")},
        DetailCase{"UntrustedCertificate",
                   Meets::untrustedCertificate,
                   {},
                   false,
                   QString::fromUtf8("The server\u2019s certificate isn\u2019t trusted: The certificate is "
                                     "self-signed, and untrusted")},
        DetailCase{"HttpsToAPlainHttpServer",
                   Meets::plainHttp,
                   {},
                   false,
                   "The server at 127.0.0.1 answered in plain http; use an http:// address."}),
    [](const auto& info) { return std::string(info.param.name); });

// With endedByTheDeadline set, the test expires the clock once for each listen that is meant to
// fail.
struct ListenFaultCase {
    std::string_view name;
    FakeOvraServer::Reply listen;
    bool endedByTheDeadline;
};

class ListenFailures : public ServerLinkTest, public ::testing::WithParamInterface<ListenFaultCase> {};

// Presence answers, so the status says the phone's state; the detail says, from the third failed
// listen in a row, that nothing said can come through, counts on, and goes with a good listen.
TEST_P(ListenFailures, AreToldFromTheThirdInARowUntilOneAnswers) {
    const auto& c = GetParam();
    constexpr std::size_t failing = 4;
    std::atomic<std::size_t> listens{0};
    server.setScript([&](const FakeOvraServer::Request& r) {
        // The old value is compared, so listens 0 to 3 fail and the fifth is answered. The tool is
        // tested first, which keeps presence calls out of the count.
        if (r.tool == "listen" && listens++ < failing) return c.listen;
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    std::vector<std::pair<QString, QString>> seen;
    QObject::connect(&s, &ServerLink::statusDetailChanged,
                     [&] { seen.emplace_back(s.statusDetail(), s.statusMessage()); });
    if (c.endedByTheDeadline) {
        for (std::size_t n = 1; n <= failing; ++n) {
            // Equality holds because the next listen does not start until the current one has
            // ended, and here only the expiry ends it.
            ASSERT_TRUE(waitFor([&] { return server.count("listen") == n; })) << n;
            clock.expire(timing.requestTimeout);
        }
    }
    // Waits for the sixth listen: by then the fifth, the first good one, has been dealt with and
    // the detail taken back.
    ASSERT_TRUE(waitFor([&] { return server.count("listen") > failing + 1; }));
    const auto told = [](int n) {
        return QString::fromUtf8("The server isn\u2019t passing on what is said (listen failed %1 times).")
            .arg(n);
    };
    // Failures one and two leave no entry, three and four each give a new count, and the good
    // listen clears it. The status stays idle throughout, since presence keeps answering.
    EXPECT_EQ(seen, (std::vector<std::pair<QString, QString>>{
                        {told(3), idleText}, {told(4), idleText}, {QString(), idleText}}));
    EXPECT_TRUE(s.serverConnected());
}

FakeOvraServer::Reply listenTrickling() {
    auto reply = FakeOvraServer::structured({{"user_said", nlohmann::json::array()}});
    reply.trickle = 100ms;
    return reply;
}

// A 401 gets the same counting line as the other faults here, not the text about the key that it
// gives on presence. "[]" is valid JSON but no tool reply.
INSTANTIATE_TEST_SUITE_P(Faults, ListenFailures,
                         ::testing::Values(ListenFaultCase{"ServerError", {500, "{}"}, false},
                                           ListenFaultCase{"Unauthorized", {401, ""}, false},
                                           ListenFaultCase{"NotAToolReply", {200, "[]"}, false},
                                           ListenFaultCase{"TricklingPastTheDeadline", listenTrickling(),
                                                           true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Switching off while presence waits is the app's doing: the line keeps what it said.
TEST_F(ServerLinkTest, ACancelledCallIsNoCause) {
    server.setScript([](const FakeOvraServer::Request& r) {
        return r.tool == "presence" ? withStatus(401) : FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusDetail() == refusedKey; }));
    server.setScript(FakeOvraServer::holding("presence"));
    const auto asked = server.count("presence");
    // A higher count alone could be a call still answered with 401; the open one shows that a
    // presence call is being held when the link is stopped.
    ASSERT_TRUE(waitFor([&] { return server.count("presence") > asked && server.open() == 1; }));
    s.stopListening();
    EXPECT_EQ(s.statusDetail(), refusedKey);
    EXPECT_EQ(s.statusMessage(), offlineText);
}

// Without a usable config no server is asked, and the status line itself says what to do.
TEST_F(ServerLinkTest, ANewConfigTakesTheOldCauseAway) {
    server.setScript([](const FakeOvraServer::Request& r) {
        return r.tool == "presence" ? withStatus(401) : FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusDetail() == refusedKey; }));
    // An ftp address parses but cannot be used, so the refused key no longer applies: the detail
    // empties and the status line carries the message.
    writeConfig("ftp://127.0.0.1/mcp");
    ASSERT_TRUE(waitFor([&] { return s.statusDetail().isEmpty(); }));
    EXPECT_EQ(s.statusMessage(), "The server address in ~/.ovra/config.json is not usable");
}

} // namespace
} // namespace ovramac
