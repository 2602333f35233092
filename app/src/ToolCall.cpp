#include "ovramac/app/ToolCall.h"

#include "ovramac/ToolReply.h"
#include "ovramac/app/HttpClient.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/ReplyFinished.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace ovramac {
namespace {

constexpr qsizetype largeReplyBytes = 1 << 20;

bool announcedTooLarge(const QNetworkReply& reply) {
    bool known = false;
    const auto length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && length > ToolCall::maximumReplyBytes;
}

} // namespace

QByteArray ToolCall::body(const std::string& name, const nlohmann::json& arguments) {
    const nlohmann::json request{
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "tools/call"},
        {"params", {{"name", name}, {"arguments", arguments}}},
    };
    // Replace rather than throw on text that is not UTF-8: a call must never raise.
    return QByteArray::fromStdString(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QCoro::Task<std::optional<nlohmann::json>>
ToolCall::send(std::shared_ptr<HttpClient> http, QUrl url, std::string key, std::string name,
               nlohmann::json arguments, std::chrono::milliseconds timeout, CancelToken cancel) {
    if (cancel.isCancelled()) co_return std::nullopt;

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(key));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Long-polls stall on HTTP/2 with some servers; and a redirect must neither be followed
    // (the call goes to exactly this address) nor carry the key elsewhere.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = http->post(request, body(name, arguments));
    // Qt stops reading from the connection once this much waits unread, so that an endless body
    // holds no more than the bound before it is given up.
    reply->setReadBufferSize(maximumReplyBytes + 1);
    // Shared, not on the frame: an abort may still be asked for while the reply awaits deletion.
    const auto cutShort = std::make_shared<bool>(false);
    const auto requestSent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [requestSent] { *requestSent = true; });
    const auto giveUp = [reply, cutShort] {
        if (reply->isFinished()) return;
        *cutShort = true;
        reply->abort();
    };
    // Qt's transfer timeout only measures idle gaps: a server that trickles bytes would never
    // trip it. This deadline bounds the whole exchange.
    QTimer deadline;
    QObject::connect(&deadline, &QTimer::timeout, reply, giveUp);
    http->clock().start(deadline, timeout);
    cancel.onCancel(reply, giveUp);
    // Qt reports progress only now and then (from a fast sender, not before the whole body is
    // in), so the size is checked as soon as it is announced and whenever bytes arrive.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, giveUp] {
        if (announcedTooLarge(*reply)) giveUp();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, giveUp] {
        if (reply->bytesAvailable() > maximumReplyBytes) giveUp();
    });

    co_await ReplyFinished(reply);

    deadline.stop();
    if (*cutShort) http->cutShort(*requestSent);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that came in whole before anything could stop it is still not read past the bound.
    const bool completed = reply->error() == QNetworkReply::NoError && !announcedTooLarge(*reply) &&
                           reply->bytesAvailable() <= maximumReplyBytes;
    const QByteArray bytes = completed ? reply->readAll() : QByteArray();
    // Deleted later, never from under a pending await.
    reply->deleteLater();
    if (!completed) co_return std::nullopt;
    auto result = ToolReply::structuredResult(
        status, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (bytes.size() >= largeReplyBytes && http->returnFreedMemory())
        // Once the reply and what the caller made of it are gone, hand the memory back: the
        // allocator would otherwise keep a burst of this size for good.
        QTimer::singleShot(std::chrono::milliseconds(100), http->returnFreedMemory());
    co_return std::move(result);
}

} // namespace ovramac
