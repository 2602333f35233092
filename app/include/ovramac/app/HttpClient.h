#pragma once

#include <QByteArray>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace ovramac {

class LoopClock;

// The server link's HTTP: one QNetworkAccessManager, and the timers its exchanges are bounded by.
//
// A call cut short (its deadline, a cancellation, the size bound) within a moment of the server
// resetting the same connection can leave Qt's cached connections to that host unusable for
// good: every later request is queued and never sent. So after a call was cut short, the next
// request starts on fresh connections, once no reply of the manager is in flight (dropping the
// cache under a running reply strands that reply).
class HttpClient {
public:
    HttpClient(QNetworkAccessManager& network, const LoopClock& clock);

    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);
    // Says that a reply of this client was aborted before it finished.
    void cutShort() { m_connectionsSuspect = true; }

    const LoopClock& clock() const { return m_clock; }
    QNetworkAccessManager& network() const { return m_network; }

private:
    bool replyInFlight() const;

    QNetworkAccessManager& m_network;
    const LoopClock& m_clock;
    bool m_connectionsSuspect = false;
};

} // namespace ovramac
