#pragma once

#include "ovramac/AgentSignal.h"
#include "ovramac/PermissionAnswer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <map>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace ovramac {

class AgentSignals;
class LoopClock;

// Reads what followed OpenCode launches say through their own local server: its event stream
// becomes signals for the hub, and a permission is answered through the server's reply call.
// Only 127.0.0.1 is asked, with the launch's password; what the stream sends is untrusted and
// bounded. Main thread only; nothing here waits, every exchange ends in a signal.
class OpenCodeEvents final : public QObject {
    Q_OBJECT
public:
    struct Bounds {
        // Between two tries at the server, while it starts or after its stream dropped.
        std::chrono::milliseconds pause{500};
        // A cold start of the program on a slow machine has taken two minutes.
        int startTries = 480;
        // The stream dropped this many times in a row, with no signal between: the server is gone.
        int reconnects = 10;
        // The whole of one short exchange (a look at what waits, the last message, a reply).
        std::chrono::milliseconds exchange{10000};
        // One look at a starting server. It may never answer a request that comes early in its
        // start (seen with OpenCode 1.18), while one a moment later is answered at once.
        std::chrono::milliseconds startExchange{2000};
    };
    // A line or an event larger than this is dropped whole. An edit's request carries its diff, so
    // there is room for a large one.
    static constexpr qsizetype eventBytes = 4 << 20;
    // The last messages of a session, read once it is idle; a tool's output is part of them.
    static constexpr qsizetype messageBytes = 16 << 20;
    // How many of a session's newest messages are read for its last one.
    static constexpr int messagesRead = 4;

    OpenCodeEvents(AgentSignals& hub, const LoopClock& clock, QObject* parent = nullptr);
    OpenCodeEvents(AgentSignals& hub, const LoopClock& clock, Bounds bounds, QObject* parent = nullptr);
    ~OpenCodeEvents() override;

    // Follows the OpenCode server that `launch` started on 127.0.0.1:`port` with `password`, until
    // the hub forgets the launch, `stop` is called or the server is gone.
    void follow(const std::string& launch, int port, const std::string& password);
    void stop(const std::string& launch);
    bool follows(const std::string& launch) const;

signals:
    // The launch's event stream is open.
    void streaming(const QString& launch);
    // Following the launch ended, for any reason.
    void ended(const QString& launch);

private:
    struct Stream;

    void tryStart(Stream& stream);
    void openStream(Stream& stream);
    // The next try after a pause, or the end once the tries are used up.
    void retry(Stream& stream, int& triesLeft);
    void feed(Stream& stream, const QByteArray& chunk);
    void takeLine(Stream& stream, QByteArrayView line);
    void takeEvent(Stream& stream);
    // Tells the hub, once a request; a request's signal carries the way its answer goes back.
    void take(Stream& stream, AgentSignal signal);
    // The requests waiting for an answer, asked of the server.
    void readWaitingRequests(Stream& stream);
    static QUrl waitingRequestsUrl(const Stream& stream);
    // Tells the hub of a finished turn once its last message is read.
    void finishWithLastMessage(Stream& stream, AgentSignal finished);
    void reply(Stream& stream, const std::string& requestId, PermissionAnswer answer);
    QNetworkRequest request(const QUrl& url, const QByteArray& authorization) const;
    // Bounds a short exchange by a deadline of its own.
    void bound(QNetworkReply* reply);
    void bound(QNetworkReply* reply, std::chrono::milliseconds limit);
    static std::unique_ptr<QNetworkAccessManager> freshNetwork();
    // Its replies are aborted with nothing of this object left listening.
    void detachReplies(QNetworkAccessManager& network);
    void detach(Stream& stream);
    void end(const std::string& launch);

    AgentSignals& m_hub;
    const LoopClock& m_clock;
    Bounds m_bounds;
    std::map<std::string, std::unique_ptr<Stream>> m_streams;
};

} // namespace ovramac
