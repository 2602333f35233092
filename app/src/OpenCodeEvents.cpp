#include "ovramac/app/OpenCodeEvents.h"

#include "ovramac/AgentSignalParser.h"
#include "ovramac/PermissionAnswer.h"
#include "ovramac/app/AgentSignals.h"
#include "ovramac/app/LoopClock.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <set>
#include <vector>

namespace ovramac {

namespace {

constexpr auto user = "opencode";
// Sessions remembered at most for what the stream told of them; later ones are not told apart.
constexpr std::size_t sessionsKept = 256;

// OpenCode's ids are letters, digits and underscores ("ses_...", "per_..."); anything else from
// the stream never becomes part of a path.
bool isId(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

int statusOf(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Set on a reply that was aborted before it ended: by its deadline, or for its size.
constexpr auto cutShortProperty = "ovramacCutShort";

void cutShort(QNetworkReply* reply) {
    reply->setProperty(cutShortProperty, true);
    reply->abort();
}

bool wasCutShort(const QNetworkReply* reply) {
    return reply->property(cutShortProperty).toBool();
}

} // namespace

struct OpenCodeEvents::Stream {
    std::string launch;
    QUrl server;
    QByteArray authorization;
    // Its own: the event stream never ends, and the server link's client takes any reply in flight
    // for a sign that its connections cannot be cleared yet. A fresh one after an exchange was cut
    // short, as Qt may then never send on its cached connections again.
    std::unique_ptr<QNetworkAccessManager> network;
    QTimer pause;
    int startTriesLeft = 0;
    int reconnectsLeft = 0;
    bool started = false;
    bool open = false;
    bool cutShort = false;
    bool ended = false;
    // The stream's line not ended yet, and the data lines of the event so far.
    QByteArray line;
    QByteArray data;
    // The rest of an overlong line is dropped; the event it was part of is dropped at its end.
    bool droppingLine = false;
    bool spoiled = false;
    // Sessions of the launch's subagents, as the stream told of them.
    std::set<std::string> subagents;
    // Sessions whose turn failed: OpenCode goes idle right after, and that is no finish.
    std::set<std::string> failed;
    // Permission requests already told to the hub, or answered: the list of those waiting may
    // still hold one the stream has told of.
    std::set<std::string> requestsSeen;
};

OpenCodeEvents::OpenCodeEvents(AgentSignals& hub, const LoopClock& clock, QObject* parent)
    : OpenCodeEvents(hub, clock, Bounds{}, parent) {}

OpenCodeEvents::OpenCodeEvents(AgentSignals& hub, const LoopClock& clock, Bounds bounds, QObject* parent)
    : QObject(parent), m_hub(hub), m_clock(clock), m_bounds(bounds) {}

OpenCodeEvents::~OpenCodeEvents() {
    for (auto& [launch, stream] : m_streams)
        detach(*stream);
}

void OpenCodeEvents::follow(const std::string& launch, int port, const std::string& password) {
    stop(launch);
    auto stream = std::make_unique<Stream>();
    stream->launch = launch;
    stream->server.setScheme(QStringLiteral("http"));
    stream->server.setHost(QStringLiteral("127.0.0.1"));
    stream->server.setPort(port);
    stream->authorization =
        "Basic " + (QByteArray(user) + ':' + QByteArray::fromStdString(password)).toBase64();
    stream->startTriesLeft = m_bounds.startTries;
    stream->reconnectsLeft = m_bounds.reconnects;
    stream->network = freshNetwork();
    stream->pause.setSingleShot(true);
    auto& s = *stream;
    connect(&s.pause, &QTimer::timeout, this, [this, &s] { s.started ? openStream(s) : tryStart(s); });
    m_streams[launch] = std::move(stream);
    tryStart(s);
}

void OpenCodeEvents::stop(const std::string& launch) {
    if (m_streams.count(launch)) end(launch);
}

bool OpenCodeEvents::follows(const std::string& launch) const {
    return m_streams.count(launch) > 0;
}

std::unique_ptr<QNetworkAccessManager> OpenCodeEvents::freshNetwork() {
    auto network = std::make_unique<QNetworkAccessManager>();
    // Only ever 127.0.0.1: a proxy from the environment must not see the launch's password.
    network->setProxy(QNetworkProxy::NoProxy);
    return network;
}

QUrl OpenCodeEvents::waitingRequestsUrl(const Stream& stream) {
    QUrl url = stream.server;
    url.setPath(QStringLiteral("/permission"));
    return url;
}

void OpenCodeEvents::tryStart(Stream& stream) {
    if (!m_hub.speaks(stream.launch)) return end(stream.launch);
    // A small answer that takes the password.
    auto* reply = stream.network->get(request(waitingRequestsUrl(stream), stream.authorization));
    bound(reply, m_bounds.startExchange);
    // Only its answer matters: what waits is read once the stream is open.
    connect(reply, &QNetworkReply::readyRead, this, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, &stream, reply] {
        reply->deleteLater();
        stream.cutShort = stream.cutShort || wasCutShort(reply);
        const int status = statusOf(reply);
        if (status == 200) {
            stream.started = true;
            return openStream(stream);
        }
        // Someone else's server on the port, or the password is not the launch's.
        if (status == 401 || status == 403) return end(stream.launch);
        retry(stream, stream.startTriesLeft);
    });
}

void OpenCodeEvents::openStream(Stream& stream) {
    if (!m_hub.speaks(stream.launch)) return end(stream.launch);
    QUrl url = stream.server;
    url.setPath(QStringLiteral("/event"));
    auto req = request(url, stream.authorization);
    req.setRawHeader("Accept", "text/event-stream");
    auto* reply = stream.network->get(req);
    stream.line.clear();
    stream.data.clear();
    stream.droppingLine = stream.spoiled = stream.open = false;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, &stream, reply] {
        if (stream.open || statusOf(reply) != 200) return;
        stream.open = true;
        // What was asked before the stream was open, the person's first request among them.
        readWaitingRequests(stream);
        emit streaming(QString::fromStdString(stream.launch));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, &stream, reply] {
        // Anything but the stream itself is not read at all.
        if (statusOf(reply) != 200) return void(reply->skip(reply->bytesAvailable()));
        feed(stream, reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, this, [this, &stream, reply] {
        reply->deleteLater();
        retry(stream, stream.reconnectsLeft);
    });
}

void OpenCodeEvents::retry(Stream& stream, int& triesLeft) {
    if (stream.ended) return;
    if (--triesLeft < 0 || !m_hub.speaks(stream.launch)) return end(stream.launch);
    if (stream.cutShort) {
        stream.cutShort = false;
        detachReplies(*stream.network);
        stream.network.release()->deleteLater();
        stream.network = freshNetwork();
    }
    m_clock.start(stream.pause, m_bounds.pause);
}

void OpenCodeEvents::feed(Stream& stream, const QByteArray& chunk) {
    QByteArrayView rest(chunk);
    while (!rest.isEmpty() && !stream.ended) {
        const auto newline = rest.indexOf('\n');
        if (newline < 0) {
            if (!stream.droppingLine) stream.line.append(rest);
            if (stream.line.size() > eventBytes) {
                stream.line.clear();
                stream.droppingLine = stream.spoiled = true;
            }
            return;
        }
        if (!stream.droppingLine && stream.line.size() + newline <= eventBytes) {
            stream.line.append(rest.first(newline));
            QByteArray line = std::exchange(stream.line, {});
            if (line.endsWith('\r')) line.chop(1);
            takeLine(stream, line);
        } else {
            stream.line.clear();
            stream.spoiled = true;
        }
        stream.droppingLine = false;
        rest = rest.sliced(newline + 1);
    }
}

void OpenCodeEvents::takeLine(Stream& stream, QByteArrayView line) {
    if (line.isEmpty()) {
        if (!stream.spoiled && !stream.data.isEmpty()) takeEvent(stream);
        stream.data.clear();
        stream.spoiled = false;
        return;
    }
    // Comments, event names and ids say nothing the event's JSON does not.
    if (!line.startsWith("data:")) return;
    auto value = line.sliced(5);
    if (value.startsWith(' ')) value = value.sliced(1);
    if (!stream.data.isEmpty()) stream.data.append('\n');
    stream.data.append(value);
    if (stream.data.size() > eventBytes) {
        stream.data.clear();
        stream.spoiled = true;
    }
}

void OpenCodeEvents::takeEvent(Stream& stream) {
    const std::string_view json(stream.data.constData(), stream.data.size());
    auto parsed = AgentSignalParser::openCodeEvent(json);
    auto* signal = std::get_if<AgentSignal>(&parsed);
    if (!signal) {
        if (!stream.data.contains("\"parentID\"") || stream.subagents.size() >= sessionsKept) return;
        if (auto session = AgentSignalParser::openCodeSubagentSession(json); !session.empty())
            stream.subagents.insert(std::move(session));
        return;
    }
    // A subagent's turn ending is a step of the person's turn, not its end; the idle right after a
    // failure is none either.
    if (signal->kind == AgentSignal::Kind::finished &&
        (stream.subagents.count(signal->sessionId) || stream.failed.erase(signal->sessionId)))
        return;
    if (signal->kind != AgentSignal::Kind::failed)
        stream.failed.erase(signal->sessionId);
    else if (stream.failed.size() < sessionsKept)
        stream.failed.insert(signal->sessionId);
    if (!m_hub.speaks(stream.launch)) return end(stream.launch);
    // It speaks: the server is there, whatever dropped before.
    stream.reconnectsLeft = m_bounds.reconnects;
    if (signal->kind == AgentSignal::Kind::finished && isId(signal->sessionId))
        return finishWithLastMessage(stream, std::move(*signal));
    take(stream, std::move(*signal));
}

void OpenCodeEvents::take(Stream& stream, AgentSignal signal) {
    const bool request = signal.kind == AgentSignal::Kind::asksPermission ||
                         (signal.kind == AgentSignal::Kind::movedOn && !signal.requestId.empty());
    if (request && !signal.requestId.empty()) {
        if (stream.requestsSeen.size() >= sessionsKept) stream.requestsSeen.clear();
        const bool told = !stream.requestsSeen.insert(signal.requestId).second;
        if (told && signal.kind == AgentSignal::Kind::asksPermission) return;
    }
    std::function<void(PermissionAnswer)> answerBack;
    if (signal.answerable && isId(signal.requestId)) {
        answerBack = [self = QPointer(this), launch = stream.launch,
                      requestId = signal.requestId](PermissionAnswer answer) {
            if (!self) return;
            const auto found = self->m_streams.find(launch);
            if (found != self->m_streams.end()) self->reply(*found->second, requestId, answer);
        };
    } else {
        signal.answerable = false;
    }
    m_hub.takeSignal(stream.launch, std::move(signal), std::move(answerBack));
}

void OpenCodeEvents::readWaitingRequests(Stream& stream) {
    auto* reply = stream.network->get(request(waitingRequestsUrl(stream), stream.authorization));
    bound(reply);
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > eventBytes) cutShort(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, launch = stream.launch] {
        reply->deleteLater();
        const auto found = m_streams.find(launch);
        if (found == m_streams.end() || !m_hub.speaks(launch)) return;
        auto& stream = *found->second;
        if (wasCutShort(reply)) stream.cutShort = true;
        if (reply->error() != QNetworkReply::NoError || statusOf(reply) != 200) return;
        const auto body = reply->readAll();
        for (auto& waiting :
             AgentSignalParser::openCodeWaitingRequests(std::string_view(body.constData(), body.size())))
            take(stream, std::move(waiting));
    });
}

void OpenCodeEvents::finishWithLastMessage(Stream& stream, AgentSignal finished) {
    QUrl url = stream.server;
    url.setPath(QStringLiteral("/session/%1/message").arg(QString::fromStdString(finished.sessionId)));
    url.setQuery(QStringLiteral("limit=%1").arg(messagesRead));
    auto* reply = stream.network->get(request(url, stream.authorization));
    bound(reply);
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > messageBytes) cutShort(reply);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, launch = stream.launch, finished = std::move(finished)]() mutable {
                reply->deleteLater();
                if (reply->error() == QNetworkReply::NoError && statusOf(reply) == 200) {
                    const auto body = reply->readAll();
                    finished.text = AgentSignalParser::openCodeLastMessage(
                        std::string_view(body.constData(), body.size()));
                }
                const auto found = m_streams.find(launch);
                if (found == m_streams.end() || !m_hub.speaks(launch)) return;
                if (wasCutShort(reply)) found->second->cutShort = true;
                // Finished all the same when the message cannot be read.
                m_hub.takeSignal(launch, std::move(finished));
            });
}

void OpenCodeEvents::reply(Stream& stream, const std::string& requestId, PermissionAnswer answer) {
    QUrl url = stream.server;
    url.setPath(QStringLiteral("/permission/%1/reply").arg(QString::fromStdString(requestId)));
    auto req = request(url, stream.authorization);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    auto* reply = stream.network->post(req, QByteArray::fromStdString(answer.openCodeReplyBody()));
    bound(reply);
    // A request answered at the desk meanwhile gets 404; its permission.replied withdraws it.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QNetworkRequest OpenCodeEvents::request(const QUrl& url, const QByteArray& authorization) const {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void OpenCodeEvents::bound(QNetworkReply* reply) {
    bound(reply, m_bounds.exchange);
}

void OpenCodeEvents::bound(QNetworkReply* reply, std::chrono::milliseconds limit) {
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { cutShort(reply); });
    m_clock.start(*deadline, limit);
}

void OpenCodeEvents::detachReplies(QNetworkAccessManager& network) {
    for (auto* reply : network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

void OpenCodeEvents::detach(Stream& stream) {
    stream.ended = true;
    stream.pause.stop();
    disconnect(&stream.pause, nullptr, this, nullptr);
    detachReplies(*stream.network);
}

void OpenCodeEvents::end(const std::string& launch) {
    const auto found = m_streams.find(launch);
    if (found == m_streams.end()) return;
    auto stream = std::move(found->second);
    m_streams.erase(found);
    detach(*stream);
    // This may run inside one of the stream's own reply signals: it goes once they have returned.
    stream->network.release()->deleteLater();
    QTimer::singleShot(0, this, [gone = std::shared_ptr<Stream>(std::move(stream))] {});
    emit ended(QString::fromStdString(launch));
}

} // namespace ovramac
