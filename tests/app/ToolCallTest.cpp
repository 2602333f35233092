/*
 * Checks a single JSON-RPC tool call over HTTP, from the text posted to the result handed back.
 * ToolCall::send() talks to a fake server whose script sets the status, body, size and pace of its
 * replies, and the result holds either the structured content or a kind of failure with its
 * details. Most tests wait for the whole call through result() or call(); those that must act
 * while a call is under way start it as a task and turn the event loop themselves. The limits on
 * time and reply size and the effect of cancelling are fixed here too.
 */
#include "ovramac/app/ToolCall.h"

#include "ovramac/app/HttpClient.h"
#include "ovramac/app/LoopClock.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/UntrustedTlsServer.h"
#include "fixtures/TimeFactor.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::FakeOvraServer;
using Failure = ToolCallResult::Failure;
using namespace std::chrono_literals;

// Sent with the calls as the bearer token, and compared with the Authorization header the server
// received.
constexpr const char* key = "k-test-credential-7Q";

class ToolCallTest : public ::testing::Test {
protected:
    // Sends one call and returns when it has ended, turning the event loop meanwhile so that the
    // network can go on. Without a url it goes to the fake server; only the certificate test gives
    // another.
    ToolCallResult result(const std::string& tool, const nlohmann::json& arguments,
                          std::chrono::milliseconds timeout = 2000ms, CancelToken cancel = {},
                          const std::string& url = {}) {
        return QCoro::waitFor(ToolCall::send(http,
                                             QUrl(QString::fromStdString(url.empty() ? server.url() : url)),
                                             key, tool, arguments, timeout, cancel));
    }
    // The content alone, for tests that do not ask why a call failed: a failure shows here only as
    // nullopt.
    std::optional<nlohmann::json> call(const std::string& tool, const nlohmann::json& arguments,
                                       std::chrono::milliseconds timeout = 2000ms, CancelToken cancel = {}) {
        return result(tool, arguments, timeout, cancel).content;
    }

    FakeOvraServer server;
    // Must stay above http, which is built on it and so has to be destroyed first.
    QNetworkAccessManager network;
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>(network, LoopClock::real());
};

TEST_F(ToolCallTest, PostsOneCompactJsonRpcCallToExactlyTheUrl) {
    server.setScript([](const auto&) { return FakeOvraServer::structured({{"phone_live", true}}); });
    const auto result = call("listen", {{"wait_seconds", 15}, {"session", "Mac"}});
    EXPECT_EQ(result, (nlohmann::json{{"phone_live", true}}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const auto& request = requests[0];
    EXPECT_EQ(request.path, "/mcp");
    EXPECT_EQ(request.headers.find("Authorization")->second, std::string("Bearer ") + key);
    EXPECT_EQ(request.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(
        request.body,
        (nlohmann::json{
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params", {{"name", "listen"}, {"arguments", {{"wait_seconds", 15}, {"session", "Mac"}}}}}}));
    // nlohmann compares 15 and 15.0 as equal, so the comparison of the bodies alone would not
    // notice the number going out as a float.
    EXPECT_TRUE(request.body["params"]["arguments"]["wait_seconds"].is_number_integer());
    // Compact means no line breaks and no space after a colon. None of the names or values sent
    // here holds either, so a hit could only come from the formatting.
    EXPECT_EQ(request.rawBody.find('\n'), std::string::npos);
    EXPECT_EQ(request.rawBody.find(": "), std::string::npos);
}

// One reply and the content it must give; nullopt in expected means the call must fail, and the
// test works out the kind of failure from the status.
struct ReplyCase {
    std::string_view name;
    int status;
    std::string body;
    std::optional<nlohmann::json> expected;
};

class ToolCallReplies : public ToolCallTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ToolCallReplies, GiveTheStructuredContentOrWhyNot) {
    const auto& c = GetParam();
    server.setScript([&](const auto&) { return FakeOvraServer::Reply{c.status, c.body}; });
    const auto answer = result("presence", {{"session", "Mac"}});
    EXPECT_EQ(answer.content, c.expected);
    // Any status but 200 is told by its number, whatever the body holds; a 200 that is no tool
    // reply is unusable.
    const auto failure = c.expected        ? Failure::none
                         : c.status != 200 ? Failure::httpStatus
                                           : Failure::unusableReply;
    EXPECT_EQ(answer.failure, failure);
    // The number is filled in only for a status failure: Forbidden gives 403, while Array, a 200
    // with an unusable body, gives 0, and so does a success.
    EXPECT_EQ(answer.httpStatus, failure == Failure::httpStatus ? c.status : 0);
}

// Puts a result into the JSON-RPC envelope as raw text, so that a case can also hold a result of
// the wrong type: rpc("[]") ends in "result":[]}.
std::string rpc(const std::string& result) {
    return R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}";
}

// Only a JSON object counts as structured content: an empty one is a success, while an array,
// string, number, boolean or null is not. Created, ServerError and UnauthorizedWithAGoodBody carry
// a body that would pass with a 200, so they show that the status is judged first. The redirect
// must end as a plain 302 failure.
INSTANTIATE_TEST_SUITE_P(
    Replies, ToolCallReplies,
    ::testing::Values(
        ReplyCase{"Object", 200, rpc(R"({"structuredContent":{"a":[1,{"b":null}]}})"),
                  nlohmann::json{{"a", {1, {{"b", nullptr}}}}}},
        ReplyCase{"EmptyObjectIsSuccess", 200, rpc(R"({"structuredContent":{}})"), nlohmann::json::object()},
        ReplyCase{"Array", 200, rpc(R"({"structuredContent":[1,2]})"), std::nullopt},
        ReplyCase{"String", 200, rpc(R"({"structuredContent":"ok"})"), std::nullopt},
        ReplyCase{"Number", 200, rpc(R"({"structuredContent":3})"), std::nullopt},
        ReplyCase{"Boolean", 200, rpc(R"({"structuredContent":true})"), std::nullopt},
        ReplyCase{"Null", 200, rpc(R"({"structuredContent":null})"), std::nullopt},
        ReplyCase{"NoStructuredContent", 200, rpc(R"({"content":[]})"), std::nullopt},
        ReplyCase{"EmptyResult", 200, rpc("{}"), std::nullopt},
        ReplyCase{"ResultNotObject", 200, rpc("[]"), std::nullopt},
        ReplyCase{"ErrorOnly", 200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"no"}})",
                  std::nullopt},
        ReplyCase{"EmptyTopLevel", 200, "{}", std::nullopt}, ReplyCase{"EmptyBody", 200, "", std::nullopt},
        ReplyCase{"NotJson", 200, "<html>busy</html>", std::nullopt},
        ReplyCase{"NoContent", 204, "", std::nullopt},
        ReplyCase{"Created", 201, rpc(R"({"structuredContent":{"a":1}})"), std::nullopt},
        ReplyCase{"ServerError", 500, rpc(R"({"structuredContent":{"a":1}})"), std::nullopt},
        ReplyCase{"Unauthorized", 401, "", std::nullopt}, ReplyCase{"Forbidden", 403, "", std::nullopt},
        ReplyCase{"UnauthorizedWithAGoodBody", 401, rpc(R"({"structuredContent":{"a":1}})"), std::nullopt},
        ReplyCase{"RedirectNotFollowed", 302, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolCallTest, GivesNothingWhenNobodyListensAndSaysSo) {
    // With no listener left the connection is refused. That counts as unreachable, a different
    // kind from the server that answers with an untrusted certificate below.
    server.stop();
    const auto refused = result("presence", {{"session", "Mac"}});
    EXPECT_EQ(refused.content, std::nullopt);
    EXPECT_EQ(refused.failure, Failure::unreachable);
    EXPECT_EQ(refused.reason, "Connection refused");
}

TEST_F(ToolCallTest, AnUntrustedCertificateIsSaidWithQtsReason) {
    testing::UntrustedTlsServer tls;
    // The server needs a certificate made on the spot. Without one the test stops here instead of
    // failing later with a misleading reason.
    ASSERT_TRUE(tls.ready()) << "no certificate could be made with openssl";
    const auto untrusted = result("presence", {{"session", "Mac"}}, 10s, {}, tls.url());
    // At least one handshake shows that the call got as far as TLS, so the failure is about the
    // certificate and not about a connection that was never made.
    EXPECT_GE(tls.handshakes(), 1);
    EXPECT_EQ(untrusted.content, std::nullopt);
    EXPECT_EQ(untrusted.failure, Failure::untrusted);
    EXPECT_EQ(untrusted.reason, "The certificate is self-signed, and untrusted");
}

TEST_F(ToolCallTest, TheTimeoutBoundsTheWholeExchangeEvenWhenBytesTrickle) {
    // Each byte comes well inside an idle timeout, the whole body well after the deadline.
    server.setScript([](const auto&) {
        auto reply = FakeOvraServer::structured({{"late", true}});
        // At 40 ms a byte, 300 ms lets only about seven bytes through, while the content
        // {"late":true} alone has 13.
        reply.trickle = 40ms;
        return reply;
    });
    const auto started = std::chrono::steady_clock::now();
    const auto trickled = result("listen", {{"session", "Mac"}}, 300ms);
    // The margin over the 300 ms deadline is for a busy machine; the check only has to tell the
    // deadline from a wait for the whole body.
    EXPECT_LT(std::chrono::steady_clock::now() - started, testing::slowed(1500ms));
    EXPECT_EQ(trickled.content, std::nullopt);
    // No answer in time, in the app's own words: Qt would only say the reply was cancelled.
    EXPECT_EQ(trickled.failure, Failure::unreachable);
    // The message counts in whole seconds, and 300 ms is told as 1, not as 0.
    EXPECT_EQ(trickled.reason, "no complete answer within 1 second");
}

TEST_F(ToolCallTest, CancellingEndsAWaitingCallAtOnceWithNothing) {
    server.setScript([](const auto&) {
        auto reply = FakeOvraServer::structured({{"user_said", nlohmann::json::array()}});
        // Held until release(), so the call is certain to be still waiting when it is cancelled.
        reply.hold = true;
        return reply;
    });
    CancelToken cancel;
    std::optional<ToolCallResult> ended;
    // Not sent through result(), which would return only after the call had ended: the test has to
    // cancel while it waits.
    auto task =
        ToolCall::send(http, QUrl(QString::fromStdString(server.url())), key, "listen", {}, 10s, cancel)
            .then([&](ToolCallResult value) { ended = std::move(value); });
    // An open request means the call has reached the server. Cancelling sooner could test a call
    // not yet sent, which is the separate case at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open() == 1; }, 3000));
    EXPECT_FALSE(ended.has_value());
    cancel.cancel();
    // 200 ms is far below the call's own 10 s timeout, so only the cancel can have ended it this
    // soon.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 200));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->content, std::nullopt);
    // Given up on by the app, not a fault of the server's.
    EXPECT_EQ(ended->failure, Failure::cancelled);
    server.release();

    // A token cancelled before the call sends nothing at all.
    const auto before = server.requests().size();
    // A cancelled token stays cancelled, so the one used above serves as one cancelled beforehand.
    EXPECT_EQ(result("presence", {}, 2000ms, cancel).failure, Failure::cancelled);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(ToolCallTest, CarriesSeveralRequestsAtOnce) {
    server.setScript([](const FakeOvraServer::Request& request) {
        auto reply = FakeOvraServer::structured({{"tool", request.tool}});
        // Only listen is held, so it stays open while both tells are answered. Replies carry the
        // name of their tool, so one handed to the wrong call would show.
        reply.hold = request.tool == "listen";
        return reply;
    });
    std::optional<nlohmann::json> listened;
    auto listen = ToolCall::send(http, QUrl(QString::fromStdString(server.url())), key, "listen", {}, 10s, {})
                      .then([&](ToolCallResult value) { listened = std::move(value.content); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open() == 1; }, 3000));
    EXPECT_EQ(call("tell", {{"spoken", "a"}}), (nlohmann::json{{"tool", "tell"}}));
    EXPECT_EQ(call("tell", {{"spoken", "b"}}), (nlohmann::json{{"tool", "tell"}}));
    // Two whole tells have come and gone: they neither waited for the held call nor ended it.
    EXPECT_FALSE(listened.has_value());
    server.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listened.has_value(); }, 3000));
    EXPECT_EQ(listened, (nlohmann::json{{"tool", "listen"}}));
}

// One reply size: padding is the number of spaces in the content, chunked sends the body in
// chunks, which in HTTP means without a length given up front, and answered tells whether the
// content must come through.
struct SizeCase {
    std::string_view name;
    std::size_t padding;
    bool chunked;
    bool answered;
};

class ToolCallSizes : public ToolCallTest, public ::testing::WithParamInterface<SizeCase> {};

// Well-formed answers: only the size tells them apart. Qt reports progress too rarely to rely
// on, so the bound must hold however the body comes.
TEST_P(ToolCallSizes, AReplyPastTheBoundGivesNothingHoweverItComes) {
    const auto& c = GetParam();
    server.setScript([&](const auto&) {
        auto reply = FakeOvraServer::structured({{"padding", std::string(c.padding, ' ')}});
        reply.chunked = c.chunked;
        return reply;
    });
    const auto answer = result("presence", {{"session", "Mac"}}, 10s);
    EXPECT_EQ(answer.content.has_value(), c.answered);
    EXPECT_EQ(answer.failure, c.answered ? Failure::none : Failure::unusableReply)
        << answer.reason << answer.httpStatus;
}

// Shifting by 20 counts in mebibytes: 3u << 20 is 3,145,728 bytes and must pass, 5u << 20 is
// 5,242,880 and must not, so the bound lies between them. If it is moved, these sizes must stay on
// their own sides of it. Both sides are tried with and without chunks.
INSTANTIATE_TEST_SUITE_P(Sizes, ToolCallSizes,
                         ::testing::Values(SizeCase{"UnderTheBound", 3u << 20, false, true},
                                           SizeCase{"UnderTheBoundChunked", 3u << 20, true, true},
                                           SizeCase{"LengthPastTheBound", 5u << 20, false, false},
                                           SizeCase{"ChunkedPastTheBound", 5u << 20, true, false},
                                           SizeCase{"FarPastTheBound", 40u << 20, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// By default nlohmann's dump() throws on a string that is not UTF-8, and the byte 0xff never
// occurs in UTF-8. The body must be made all the same and still parse as JSON.
TEST(ToolCallBody, NeverThrowsOnTextThatIsNotUtf8) {
    const auto body = ToolCall::body("tell", {{"spoken", "\xff"}});
    EXPECT_TRUE(nlohmann::json::accept(body.toStdString()));
}

} // namespace
} // namespace ovramac
