#include "ovramac/app/ToolCall.h"

#include "ovramac/ToolReply.h"
#include "ovramac/platform/FreedMemory.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace ovramac {
namespace {

constexpr qsizetype largeReplyBytes = 1 << 20;
// The server's answers are a few hundred bytes; a body past this is no answer of its, and is not
// worth holding in memory to find that out.
constexpr qint64 maximumReplyBytes = 4 << 20;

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
ToolCall::send(QNetworkAccessManager& network, QUrl url, std::string key, std::string name,
               nlohmann::json arguments, std::chrono::milliseconds timeout, CancelToken cancel) {
    if (cancel.isCancelled()) co_return std::nullopt;

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(key));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Long-polls stall on HTTP/2 with some servers; and a redirect must neither be followed
    // (the call goes to exactly this address) nor carry the key elsewhere.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = network.post(request, body(name, arguments));
    // Qt's transfer timeout only measures idle gaps: a server that trickles bytes would never
    // trip it. This deadline bounds the whole exchange.
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the bound is 25 seconds, not 23.75.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(timeout);
    cancel.onCancel(reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maximumReplyBytes || total > maximumReplyBytes) reply->abort();
    });

    co_await reply;

    deadline.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool completed = reply->error() == QNetworkReply::NoError;
    const QByteArray bytes = completed ? reply->readAll() : QByteArray();
    // Deleted later, never from under a pending await.
    reply->deleteLater();
    if (!completed) co_return std::nullopt;
    auto result = ToolReply::structuredResult(
        status, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (bytes.size() >= largeReplyBytes)
        // Once the reply and what the caller made of it are gone, hand the memory back: the
        // allocator would otherwise keep a burst of this size for good.
        QTimer::singleShot(std::chrono::milliseconds(100), [] { FreedMemory::returnToSystem(); });
    co_return std::move(result);
}

} // namespace ovramac
