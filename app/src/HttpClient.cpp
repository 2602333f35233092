/*
 * Sends posts through a shared network manager and drops its cached connections when an earlier
 * request was cut short before it went out. cutShort raises the suspicion, and a later post acts
 * on it once no reply is running and a quiet second has passed since the last cut.
 */
#include "ovramac/app/HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>

namespace ovramac {
namespace {

// Far longer than Qt's network thread takes to finish with an aborted reply.
constexpr std::chrono::milliseconds quietBeforeClearing{1000};

} // namespace

HttpClient::HttpClient(QNetworkAccessManager& network, const LoopClock& clock,
                       std::function<void()> returnFreedMemory)
    : m_network(network), m_clock(clock), m_returnFreedMemory(std::move(returnFreedMemory)) {}

QNetworkReply* HttpClient::post(const QNetworkRequest& request, const QByteArray& body) {
    if (startsFresh()) {
        m_network.clearConnectionCache();
        m_connectionsSuspect = false;
    }
    QNetworkReply* reply = m_network.post(request, body);
    if (m_onRequestSent) QObject::connect(reply, &QNetworkReply::requestSent, reply, m_onRequestSent);
    return reply;
}

void HttpClient::cutShort(bool requestSent) {
    m_lastCutShort = std::chrono::steady_clock::now();
    // A cut after sending leaves the flag as it was, though its time is still noted and so
    // postpones a clearing already due.
    if (!requestSent) m_connectionsSuspect = true;
}

bool HttpClient::startsFresh() const {
    return m_connectionsSuspect && !replyInFlight() &&
           std::chrono::steady_clock::now() - m_lastCutShort >= quietBeforeClearing;
}

bool HttpClient::holdsReplies() const {
    // Finished replies count here too until they are deleted, unlike in replyInFlight.
    return !m_network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly).isEmpty();
}

void HttpClient::closeConnections() {
    m_network.clearConnectionCache();
    // Replies already given to deleteLater go now, not on a later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool HttpClient::replyInFlight() const {
    // A manager's replies are its children until they are deleted.
    const auto replies = m_network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    return std::any_of(replies.begin(), replies.end(), [](const QNetworkReply* r) { return r->isRunning(); });
}

} // namespace ovramac
