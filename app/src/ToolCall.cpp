#include "ovramac/app/ToolCall.h"

#include "ovramac/ToolReply.h"
#include "ovramac/app/HttpClient.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/ReplyFinished.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <algorithm>

namespace ovramac {
namespace {

constexpr qsizetype largeReplyBytes = 1 << 20;

bool announcedTooLarge(const QNetworkReply& reply) {
    bool known = false;
    const auto length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && length > ToolCall::maximumReplyBytes;
}

// Why a reply was aborted before it finished: Qt says "Operation canceled" for each of them.
enum class CutShort { no, cancelled, deadline, tooLarge };

std::string withinWords(std::chrono::milliseconds timeout) {
    const auto seconds = std::max<long long>(1, (timeout.count() + 999) / 1000);
    return "no complete answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The certificate's faults as Qt words them, or the reply's own error when it named none.
std::string untrustedReason(const QNetworkReply& reply, const QStringList& sslErrors) {
    return (sslErrors.isEmpty() ? reply.errorString() : sslErrors.join(QStringLiteral("; "))).toStdString();
}

ToolCallResult failureOf(const QNetworkReply& reply, CutShort cut, const QStringList& sslErrors,
                         std::chrono::milliseconds timeout) {
    using Failure = ToolCallResult::Failure;
    switch (cut) {
    case CutShort::cancelled:
        return ToolCallResult::failed(Failure::cancelled);
    case CutShort::deadline:
        return ToolCallResult::failed(Failure::unreachable, withinWords(timeout));
    case CutShort::tooLarge:
        return ToolCallResult::failed(Failure::unusableReply, "larger than the bound");
    case CutShort::no:
        break;
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt sets an error of its own for a 4xx or 5xx; the status is what the server said.
    if (status != 0 && status != 200) return ToolCallResult::refusedWith(status);
    // OpenSSL's words for a first record that is no TLS at all: the server speaks plain http.
    if (reply.error() == QNetworkReply::SslHandshakeFailedError && sslErrors.isEmpty() &&
        reply.errorString().contains(QLatin1String("wrong version number")))
        return ToolCallResult::failed(Failure::plainHttp, reply.errorString().toStdString());
    if (reply.error() == QNetworkReply::SslHandshakeFailedError || !sslErrors.isEmpty())
        return ToolCallResult::failed(Failure::untrusted, untrustedReason(reply, sslErrors));
    // An answer came that Qt could not make out, such as a body that would unpack past its bound.
    if (reply.error() == QNetworkReply::ProtocolFailure ||
        reply.error() == QNetworkReply::UnknownContentError)
        return ToolCallResult::failed(Failure::unusableReply, reply.errorString().toStdString());
    return ToolCallResult::failed(Failure::unreachable, reply.errorString().toStdString());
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

QCoro::Task<ToolCallResult> ToolCall::send(std::shared_ptr<HttpClient> http, QUrl url, std::string key,
                                           std::string name, nlohmann::json arguments,
                                           std::chrono::milliseconds timeout, CancelToken cancel) {
    using Failure = ToolCallResult::Failure;
    if (cancel.isCancelled()) co_return ToolCallResult::failed(Failure::cancelled);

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
    const auto cutShort = std::make_shared<CutShort>(CutShort::no);
    const auto requestSent = std::make_shared<bool>(false);
    const auto sslErrors = std::make_shared<QStringList>();
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [requestSent] { *requestSent = true; });
    // Not ignored: Qt then fails the handshake; only the words are kept.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [sslErrors](const QList<QSslError>& errors) {
        for (const auto& error : errors)
            sslErrors->append(error.errorString());
    });
    const auto giveUp = [reply, cutShort](CutShort why) {
        if (reply->isFinished()) return;
        *cutShort = why;
        reply->abort();
    };
    // Qt's transfer timeout only measures idle gaps: a server that trickles bytes would never
    // trip it. This deadline bounds the whole exchange.
    QTimer deadline;
    QObject::connect(&deadline, &QTimer::timeout, reply, [giveUp] { giveUp(CutShort::deadline); });
    http->clock().start(deadline, timeout);
    cancel.onCancel(reply, [giveUp] { giveUp(CutShort::cancelled); });
    // Qt reports progress only now and then (from a fast sender, not before the whole body is
    // in), so the size is checked as soon as it is announced and whenever bytes arrive.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, giveUp] {
        if (announcedTooLarge(*reply)) giveUp(CutShort::tooLarge);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, giveUp] {
        if (reply->bytesAvailable() > maximumReplyBytes) giveUp(CutShort::tooLarge);
    });

    co_await ReplyFinished(reply);

    deadline.stop();
    if (*cutShort != CutShort::no) http->cutShort(*requestSent);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that came in whole before anything could stop it is still not read past the bound.
    const bool tooLarge = announcedTooLarge(*reply) || reply->bytesAvailable() > maximumReplyBytes;
    std::optional<ToolCallResult> failure;
    if (*cutShort != CutShort::no || reply->error() != QNetworkReply::NoError || status != 200)
        failure = failureOf(*reply, *cutShort, *sslErrors, timeout);
    else if (tooLarge)
        failure = failureOf(*reply, CutShort::tooLarge, *sslErrors, timeout);
    const QByteArray bytes = failure ? QByteArray() : reply->readAll();
    // Deleted later, never from under a pending await.
    reply->deleteLater();
    if (failure) co_return std::move(*failure);
    auto content = ToolReply::structuredResult(
        status, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (bytes.size() >= largeReplyBytes && http->returnFreedMemory())
        // Once the reply and what the caller made of it are gone, hand the memory back: the
        // allocator would otherwise keep a burst of this size for good.
        QTimer::singleShot(std::chrono::milliseconds(100), http->returnFreedMemory());
    if (!content) co_return ToolCallResult::failed(Failure::unusableReply, "not a tool reply");
    co_return ToolCallResult::answer(std::move(*content));
}

} // namespace ovramac
