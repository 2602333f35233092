// Waiting for a reply: the waiting coroutine is resumed once, whatever the reply emits later and
// however it ends.

#include "ovramac/app/ReplyFinished.h"

#include "fakes/FakeOvraServer.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace ovramac {
namespace {

using testing::FakeOvraServer;
using namespace std::chrono_literals;

class ReplyFinishedTest : public ::testing::Test {
protected:
    void SetUp() override { server.setScript(FakeOvraServer::holding("listen")); }

    QNetworkReply* postListen(QNetworkAccessManager& manager) {
        QNetworkRequest request(QUrl(QString::fromStdString(server.url())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return manager.post(request, R"({"params":{"name":"listen"}})");
    }

    FakeOvraServer server;
};

// Waits for the reply, then for a timer nobody fires, counting what it got past.
QCoro::Task<> waitThenPause(QNetworkReply* reply, int& resumed, QTimer*& pause, bool& pastThePause) {
    co_await ReplyFinished(reply);
    ++resumed;
    QTimer never;
    never.setSingleShot(true);
    never.start(1h);
    pause = &never;
    co_await never;
    pastThePause = true;
}

TEST_F(ReplyFinishedTest, ALaterFinishedDoesNotResumeTheCoroutineAgain) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = postListen(manager);
    int resumed = 0;
    QTimer* pause = nullptr;
    bool pastThePause = false;
    auto task = waitThenPause(reply, resumed, pause, pastThePause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open() == 1; }, 10000));
    reply->abort();
    EXPECT_EQ(resumed, 1);
    // Qt can emit a second `finished` from a queued event after an abort.
    emit reply->finished();
    emit reply->finished();
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(pastThePause);
    server.release();
    // Lets the coroutine end.
    ASSERT_NE(pause, nullptr);
    pause->start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pastThePause; }, 10000));
}

TEST_F(ReplyFinishedTest, AReplyDestroyedUnfinishedResumesTheCoroutine) {
    auto manager = std::make_unique<QNetworkAccessManager>();
    QPointer<QNetworkReply> reply = postListen(*manager);
    bool resumed = false;
    auto task = [](QNetworkReply* r, bool& done) -> QCoro::Task<> {
        co_await ReplyFinished(r);
        done = true;
    }(reply, resumed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.open() == 1; }, 10000));
    // The manager takes its unfinished replies with it.
    manager.reset();
    EXPECT_TRUE(reply.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return resumed; }, 10000));
    server.release();
}

} // namespace
} // namespace ovramac
