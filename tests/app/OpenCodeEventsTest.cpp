/*
 * Runs the client that reads an OpenCode server's event stream against a fake server and checks
 * what reaches the signal hub. A test scripts the server, calls streams() to follow the launch and
 * wait for the open stream, then sends events and looks at the hub's waiting requests or latest
 * signal and at the HTTP calls the server recorded. The hub issues the token that the server takes
 * as its password, so the hub comes first and the client last. Nothing moves unless the Qt event
 * loop runs, so results are awaited with waitFor().
 */
#include "ovramac/app/OpenCodeEvents.h"

#include "ovramac/AgentSignalSettings.h"
#include "ovramac/app/AgentSignals.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/SpokenLaunches.h"

#include "fakes/FakeOpenCodeServer.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"
#include "fixtures/TimeFactor.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ovramac {
namespace {

using testing::FakeOpenCodeServer;
using namespace std::chrono_literals;

// The fixture's tests follow this one launch. The OpenCodeLaunch test hides it with a local of the
// same name.
constexpr auto launch = "0123456789abcdef0123456789abcdef";

// The hub's source of bytes here. Two draws of one length are equal, so no test may rely on two
// drawn values differing.
std::vector<std::uint8_t> sevens(std::size_t count) {
    return std::vector<std::uint8_t>(count, 7);
}

// A permission request, as OpenCode lists those waiting.
QByteArray request(QByteArrayView id, QByteArrayView session = "ses_1", QByteArrayView command = "npm test") {
    // The arguments are joined in as text without JSON escaping, so a quote or backslash in one
    // would break the document. The command fills both the pattern and the metadata.
    return R"({"id":")" + id.toByteArray() + R"(","sessionID":")" + session.toByteArray() +
           R"(","permission":"bash","patterns":[")" + command.toByteArray() +
           R"("],"metadata":{"command":")" + command.toByteArray() + R"("},"always":["npm *"]})";
}

// Wraps what request() builds, so a request told by the server's list and by the stream agrees in
// id, session and command.
QByteArray asked(QByteArrayView id, QByteArrayView session = "ses_1", QByteArrayView command = "npm test") {
    return R"({"id":"evt_1","type":"permission.asked","properties":)" + request(id, session, command) + "}";
}

// Runs the event loop until the condition holds, and returns false when the time is up, so callers
// must check it. The count is in seconds and qWaitFor takes milliseconds: 10s unstretched becomes
// 10000.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, static_cast<int>(testing::slowed(10s).count() * 1000));
}

// The hub, a fake OpenCode server and the stream client between them, with short pauses.
class OpenCodeEventsTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not the order written here: the hub must
    // exist to issue the token, and the token before the server takes it as password.
    OpenCodeEventsTest()
        : token(hub.issue(launch, "/home/u/web", SupportedAgentTool::opencode)),
          server(QByteArray::fromStdString(token)) {}

    void follow() { events.follow(launch, server.port(), token); }
    // True once exactly one stream is open. The look at what waits that follows the opening may
    // still be under way, so a test that counts requests must wait for it as well.
    bool streams() {
        follow();
        return waitFor([&] { return server.openStreams() == 1; });
    }
    std::vector<PendingRequests::Request> waiting() const { return hub.waiting(); }

    // Keep the order of these members: each is built from those above it, and destruction runs
    // backwards, so the client goes before the server and the hub it refers to.
    AgentSignals hub{&sevens};
    std::string token;
    FakeOpenCodeServer server;
    // With 20ms pauses, 50 start tries add only about a second of pausing. The hour keeps the
    // general exchange bound out of these tests, while a look at a starting server ends after
    // 200ms.
    OpenCodeEvents events{
        hub, LoopClock::real(),
        OpenCodeEvents::Bounds{
            .pause = 20ms, .startTries = 50, .reconnects = 3, .exchange = 1h, .startExchange = 200ms}};
    QSignalSpy ended{&events, &OpenCodeEvents::ended};
};

TEST_F(OpenCodeEventsTest, WaitsForItsServerThenOpensTheStreamWithTheLaunchsPassword) {
    server.startRefusals = 3;
    ASSERT_TRUE(streams());
    // Four looks while it starts, and one at what waits once the stream is open.
    ASSERT_TRUE(waitFor([&] { return server.count("/permission") == 5; }));
    // Five looks and one stream make six. The four looks of the start have the indexes 0 to 3, so
    // index 4 is the stream, opened only after a look was answered.
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(server.requests()[4].target, "/event");
    for (const auto& request : server.requests())
        EXPECT_EQ(request.authorization,
                  "Basic " + ("opencode:" + QByteArray::fromStdString(token)).toBase64());
}

// Waiting on it would open the stream only after the person's first turn.
TEST_F(OpenCodeEventsTest, ALookThatAStartingServerNeverAnswersIsGivenUpSoon) {
    // Request 0 gets no answer and is dropped after the 200ms of startExchange; request 1 asks
    // again and its answer leads to the stream, request 2.
    server.startsUnanswered = 1;
    ASSERT_TRUE(streams());
    EXPECT_EQ(server.requests()[1].target, "/permission");
    EXPECT_EQ(server.requests()[2].target, "/event");
}

TEST_F(OpenCodeEventsTest, AServerThatNeverAnswersIsGivenUpAfterItsTries) {
    server.startRefusals = 1000;
    follow();
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
    // The first look and then startTries more: 1 + 50 = 51.
    EXPECT_EQ(server.count("/permission"), 51);
    EXPECT_EQ(server.count("/event"), 0);
    EXPECT_FALSE(events.follows(launch));
}

TEST_F(OpenCodeEventsTest, AServerThatRefusesThePasswordIsNotAskedAgain) {
    events.follow(launch, server.port(), "another launch's token");
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
    // A refused password ends the following at the first request, although start tries are left.
    // Only a server that is still starting is asked again.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OpenCodeEventsTest, APermissionAskedWaitsForThePhoneWithItsCommand) {
    ASSERT_TRUE(streams());
    server.sendEvent(asked("per_1"));
    ASSERT_TRUE(waitFor([&] { return waiting().size() == 1; }));
    const auto request = waiting().front();
    EXPECT_EQ(request.launch, launch);
    EXPECT_EQ(request.signal.text, "npm test");
    EXPECT_EQ(request.signal.requestId, "per_1");
    EXPECT_TRUE(request.signal.answerable);

    // The reply names its request by requestID, and that alone takes it off the hub's list;
    // hub.answer() is not called here.
    server.sendEvent(R"({"type":"permission.replied","properties":{"sessionID":"ses_1","requestID":"per_1",)"
                     R"("reply":"once"}})");
    EXPECT_TRUE(waitFor([&] { return waiting().empty(); })) << "answered at the desk";
}

// The person's first request may come before the stream is open: the server's list of what waits
// tells it, and the stream telling it too adds nothing.
TEST_F(OpenCodeEventsTest, ARequestAskedBeforeTheStreamOpenedIsHeardOnce) {
    int asks = 0;
    // Counts signals rather than waiting entries: a repeated ask with the same id could leave the
    // list at one entry and go unnoticed.
    QObject::connect(&hub, &AgentSignals::signalled, [&asks](const QString&, const AgentSignal& signal) {
        asks += signal.kind == AgentSignal::Kind::asksPermission;
    });
    // Beside the good request the list holds an object without an id and a bare string; both must
    // be passed over without losing per_1.
    server.waiting = "[" + request("per_1") + R"(,{"sessionID":"ses_2"},"not a request"])";
    ASSERT_TRUE(streams());
    ASSERT_TRUE(waitFor([&] { return waiting().size() == 1; }));
    EXPECT_EQ(waiting().front().signal.requestId, "per_1");
    EXPECT_EQ(waiting().front().signal.text, "npm test");
    EXPECT_TRUE(waiting().front().signal.answerable);
    server.sendEvent(asked("per_1"));
    // Events are taken in order, so once this reply has emptied the list, the repeated ask before
    // it was handled and the count is final.
    server.sendEvent(R"({"type":"permission.replied","properties":{"sessionID":"ses_1","requestID":"per_1",)"
                     R"("reply":"once"}})");
    ASSERT_TRUE(waitFor([&] { return waiting().empty(); }));
    EXPECT_EQ(asks, 1);
}

struct AnswerCase {
    std::string_view name;
    bool allow;
    QByteArray body;
};

class OpenCodeAnswer : public OpenCodeEventsTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(OpenCodeAnswer, GoesBackThroughTheReplyCall) {
    ASSERT_TRUE(streams());
    server.sendEvent(asked("per_7"));
    ASSERT_TRUE(waitFor([&] { return waiting().size() == 1; }));
    // The hub is answered with its own id for the request; OpenCode's per_7 appears only in the
    // path of the reply call.
    EXPECT_EQ(hub.answer(waiting().front().id, PermissionAnswer{GetParam().allow}),
              AgentSignals::Answered::answered);
    // The closing slash leaves out the looks at the plain /permission list, so only reply calls
    // are counted.
    ASSERT_TRUE(waitFor([&] { return server.count("/permission/") == 1; }));
    const auto& reply = server.requests().back();
    EXPECT_EQ(reply.method, "POST");
    EXPECT_EQ(reply.target, "/permission/per_7/reply");
    EXPECT_EQ(reply.body, GetParam().body);
}

// The bodies are compared byte for byte, so even a space would fail. The names become part of the
// test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, OpenCodeAnswer,
                         ::testing::Values(AnswerCase{"Allow", true, R"({"reply":"once"})"},
                                           AnswerCase{"Deny", false, R"({"reply":"reject"})"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenCodeEventsTest, AnIdleSessionFinishesWithItsLastMessage) {
    server.messages = R"([{"info":{"role":"user"},"parts":[{"type":"text","text":"RUN: npm test"}]},)"
                      R"({"info":{"role":"assistant"},"parts":[{"type":"text","text":"All tests pass."}]}])";
    ASSERT_TRUE(streams());
    // The event carries only the session's id. The client fetches the messages first, and the hub
    // hears of the finish with the assistant's text.
    server.sendEvent(R"({"type":"session.idle","properties":{"sessionID":"ses_1"}})");
    ASSERT_TRUE(waitFor([&] { return hub.latest(launch).has_value(); }));
    EXPECT_EQ(hub.latest(launch)->kind, AgentSignal::Kind::finished);
    EXPECT_EQ(hub.latest(launch)->text, "All tests pass.");
    EXPECT_EQ(server.requests().back().target, "/session/ses_1/message?limit=4");
}

TEST_F(OpenCodeEventsTest, ASubagentsIdleSessionIsNoFinish) {
    ASSERT_TRUE(streams());
    // The parentID marks ses_2 as a subagent's session, so this event must come before the
    // session's idle one.
    server.sendEvent(R"({"type":"session.created","properties":{"sessionID":"ses_2",)"
                     R"("info":{"id":"ses_2","parentID":"ses_1"}}})");
    server.sendEvent(asked("per_8", "ses_2"));
    ASSERT_TRUE(waitFor([&] { return waiting().size() == 1; }))
        << "a subagent's request is still the person's";
    server.sendEvent(R"({"type":"session.idle","properties":{"sessionID":"ses_2"}})");
    server.sendEvent(R"({"type":"session.idle","properties":{"sessionID":"ses_1"}})");
    ASSERT_TRUE(waitFor([&] { return hub.latest(launch)->kind == AgentSignal::Kind::finished; }));
    // The subagent's idle was sent first, so a fetch for it would have been counted too; the one
    // call belongs to ses_1.
    ASSERT_EQ(server.count("/session/"), 1);
    EXPECT_EQ(server.requests().back().target, "/session/ses_1/message?limit=4");
}

// OpenCode 1.18 sends session.idle right after session.error: the turn stopped, it did not finish.
TEST_F(OpenCodeEventsTest, TheIdleAfterAFailureLeavesItFailed) {
    ASSERT_TRUE(streams());
    server.sendEvent(
        R"({"type":"session.error","properties":{"sessionID":"ses_1","error":{"name":"APIError",)"
        R"("data":{"message":"Cannot connect to API"}}}})");
    server.sendEvent(R"({"type":"session.idle","properties":{"sessionID":"ses_1"}})");
    // A request from another session serves as a marker: once it waits, the error and the idle
    // sent before it have been taken.
    server.sendEvent(asked("per_1", "ses_2"));
    ASSERT_TRUE(waitFor([&] { return waiting().size() == 1; }));
    EXPECT_EQ(server.count("/session/"), 0);

    // The next turn of the session finishes as any does.
    server.sendEvent(R"({"type":"session.idle","properties":{"sessionID":"ses_1"}})");
    // A failure covers one idle only: the first was passed over with no fetch, the second brings
    // the count from 0 to 1.
    EXPECT_TRUE(waitFor([&] { return server.count("/session/") == 1; }));
}

TEST_F(OpenCodeEventsTest, AnIdleSessionWhoseMessagesCannotBeReadStillFinishes) {
    // A failed fetch costs the finish its text, not the signal itself.
    server.messagesStatus = 500;
    ASSERT_TRUE(streams());
    server.sendEvent(R"({"type":"session.idle","properties":{"sessionID":"ses_1"}})");
    ASSERT_TRUE(waitFor([&] { return hub.latest(launch).has_value(); }));
    EXPECT_EQ(hub.latest(launch)->kind, AgentSignal::Kind::finished);
    EXPECT_EQ(hub.latest(launch)->text, "");
}

TEST_F(OpenCodeEventsTest, ADroppedStreamIsOpenedAgain) {
    ASSERT_TRUE(streams());
    server.dropStreams();
    ASSERT_TRUE(waitFor([&] { return server.openStreams() == 1; }));
    EXPECT_EQ(server.count("/event"), 2);
    server.sendEvent(asked("per_2"));
    EXPECT_TRUE(waitFor([&] { return waiting().size() == 1; }));
    // A stream that is opened again within the bound is no end; ended tells only of a launch that
    // is no longer followed.
    EXPECT_EQ(ended.size(), 0);
}

TEST_F(OpenCodeEventsTest, AServerGoneIsGivenUpAfterBoundedReconnects) {
    ASSERT_TRUE(streams());
    server.close();
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
    EXPECT_FALSE(events.follows(launch));
}

TEST_F(OpenCodeEventsTest, AForgottenLaunchIsNoLongerFollowed) {
    ASSERT_TRUE(streams());
    hub.forget(launch);
    // Sent after the hub dropped the launch: it must neither list a request nor make the hub know
    // the launch again.
    server.sendEvent(asked("per_3"));
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
    EXPECT_FALSE(hub.speaks(launch)) << "a forgotten launch must not come back through its stream";
    EXPECT_TRUE(waiting().empty());
    EXPECT_TRUE(waitFor([&] { return server.openStreams() == 0; }));
    EXPECT_EQ(server.count("/event"), 1) << "nothing is left to open it again";
}

TEST_F(OpenCodeEventsTest, StoppingEndsTheStream) {
    ASSERT_TRUE(streams());
    events.stop(launch);
    // Checked without waiting: stop() emits ended before it returns, while the server sees the
    // connection close only later.
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(waitFor([&] { return server.openStreams() == 0; }));
}

// As the app wires it: an OpenCode launch that opened followed is read from its own server, with
// the launch's token for the password, until the launch is forgotten.
TEST(OpenCodeLaunch, IsReadFromItsServerUntilItIsForgotten) {
    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    AgentSignals hub{&sevens};
    OpenCodeEvents events{hub, LoopClock::real()};
    SpokenLaunches spoken{hub, fileSystem, "/opt/ovramac/bin/ovramac", &events};
    // Must run before the server is built, because the port and the password the server needs are
    // read from the prepared launch's settings.
    const auto launch = spoken.prepare(LaunchRequest::forProject({"1", "web", home / "web", "opencode"},
                                                                 std::string("opencode"), std::nullopt));
    ASSERT_TRUE(launch);
    const auto& arguments = launch->settings.arguments;
    const auto port = std::find(arguments.begin(), arguments.end(), "--port");
    ASSERT_NE(port, arguments.end());
    const auto password = std::find_if(
        launch->settings.environment.begin(), launch->settings.environment.end(),
        [](const auto& variable) { return variable.first == AgentSignalSettings::openCodePasswordVariable; });
    ASSERT_NE(password, launch->settings.environment.end());
    FakeOpenCodeServer server(QByteArray::fromStdString(password->second),
                              static_cast<quint16>(std::stoi(*(port + 1))));

    spoken.opened(*launch, true);
    ASSERT_TRUE(waitFor([&] { return server.openStreams() == 1; }));
    server.sendEvent(asked("per_1"));
    ASSERT_TRUE(waitFor([&] { return hub.waiting().size() == 1; }));
    EXPECT_EQ(hub.waiting().front().launch, launch->launch);

    spoken.forget(launch->launch);
    // Following has stopped by the time forget() returns, so this needs no wait.
    EXPECT_FALSE(events.follows(launch->launch));
    EXPECT_TRUE(waitFor([&] { return server.openStreams() == 0; }));
}

struct StreamCase {
    std::string_view name;
    // Each chunk is sent on its own, so a case decides where the stream is cut. A chunk goes out
    // as it stands and must bring its own "data: " and blank line.
    std::vector<QByteArray> chunks;
    // Requests waiting once an event asking "per_9" followed the chunks.
    std::size_t waiting;
};

class HostileStream : public OpenCodeEventsTest, public ::testing::WithParamInterface<StreamCase> {};

// Whatever came before, the stream goes on and the next well-formed event is taken.
TEST_P(HostileStream, IsBoundedAndIgnored) {
    ASSERT_TRUE(streams());
    for (const auto& chunk : GetParam().chunks)
        server.send(chunk);
    server.sendEvent(asked("per_9"));
    ASSERT_TRUE(waitFor([&] {
        // Kept in a local because waiting() returns a new vector each time, and begin() and end()
        // must come from the same one.
        const auto all = waiting();
        return std::any_of(all.begin(), all.end(),
                           [](const auto& r) { return r.signal.requestId == "per_9"; });
    }));
    EXPECT_EQ(waiting().size(), GetParam().waiting);
    EXPECT_EQ(server.count("/event"), 1) << "the stream was not dropped";
}

// More than a line or an event may hold.
constexpr auto over = OpenCodeEvents::eventBytes + 1000;
const QByteArray huge(over, 'x');
// Two of these pass the limit together, so an event can be too long through the sum of its lines.
const QByteArray half(over / 2, 'x');

// NotUtf8 needs its length, 6 + 4 + 2 = 12, because a zero byte would end a plain string. In
// AnOverlongLineSpoilsItsEventOnly, per_4 is well formed but shares its event with the huge line
// and goes with it. An id with slashes is not taken, since ids become part of the reply path. The
// last case cuts per_5 inside the field name, 20 bytes into the JSON and between carriage return
// and newline; joined, it is one good event, hence 2.
INSTANTIATE_TEST_SUITE_P(
    Streams, HostileStream,
    ::testing::Values(
        StreamCase{
            "BadJson", {"data: {\"type\":\"permission.asked\",\n\n", "data: [1,2\n\n", "data: \n\n"}, 1},
        StreamCase{"NotUtf8", {QByteArray("data: \xff\xfe\x00\x01\n\n", 12)}, 1},
        StreamCase{"OtherFieldsAndComments", {": ping\nevent: message\nid: 4\nretry: 1\n\n"}, 1},
        StreamCase{"AHugeLineWithoutEnd", {"data: " + half, half, huge, "\n\n"}, 1},
        StreamCase{"AHugeEventInManyLines", {"data: " + half + "\ndata: " + half + "\n\n"}, 1},
        StreamCase{"AnOverlongLineSpoilsItsEventOnly",
                   {"data: " + huge + "\n" + "data: " + asked("per_4") + "\n\n"},
                   1},
        StreamCase{"AnIdThatIsNoId", {"data: " + asked("../../session/x") + "\n\n"}, 1},
        StreamCase{"SplitAcrossChunksWithCarriageReturns",
                   {"da", "ta: " + asked("per_5", "ses_5").first(20),
                    asked("per_5", "ses_5").sliced(20) + "\r", "\n\r\n"},
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
