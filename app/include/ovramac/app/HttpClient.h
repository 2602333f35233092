#pragma once

#include <QByteArray>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace ovramac {

class LoopClock;

// The server link's HTTP: one QNetworkAccessManager, and the timers its exchanges are bounded by.
//
// A call cut short (its deadline, a cancellation, the size bound) within a moment of the server
// resetting the same connection can leave Qt's cached connections to that host unusable for
// good: every later request is queued and never sent. A call cut short before its request went
// out is the sign of it, and the next request then starts on fresh connections. Dropping the
// cache makes the main thread wait for Qt's network thread, which may itself be waiting on the
// main thread for a moment after an abort (to resend a body on a new connection), so it is done
// only once no reply of the manager is in flight and the last abort is a while back.
class HttpClient {
public:
    // `returnFreedMemory`, when given, hands memory back to the system after a large reply.
    HttpClient(QNetworkAccessManager& network, const LoopClock& clock,
               std::function<void()> returnFreedMemory = {});

    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);
    // Called each time a request has gone out whole.
    void setOnRequestSent(std::function<void()> onRequestSent) { m_onRequestSent = std::move(onRequestSent); }
    // Says that a reply of this client was aborted before it finished, and whether its request
    // had been sent by then.
    void cutShort(bool requestSent);

    const LoopClock& clock() const { return m_clock; }
    const std::function<void()>& returnFreedMemory() const { return m_returnFreedMemory; }
    // The next request will start on fresh connections.
    bool startsFresh() const;
    // A reply of the manager's is not deleted yet, finished or not.
    bool holdsReplies() const;
    // Drops the cached connections and ends the network thread, for an exit: torn down later,
    // once the application is gone, they would be left half undone.
    void closeConnections();

private:
    bool replyInFlight() const;

    QNetworkAccessManager& m_network;
    const LoopClock& m_clock;
    std::function<void()> m_returnFreedMemory;
    std::function<void()> m_onRequestSent;
    bool m_connectionsSuspect = false;
    std::chrono::steady_clock::time_point m_lastCutShort;
};

} // namespace ovramac
