#include "ovramac/app/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>

namespace ovramac {

HttpClient::HttpClient(QNetworkAccessManager& network, const LoopClock& clock)
    : m_network(network), m_clock(clock) {}

QNetworkReply* HttpClient::post(const QNetworkRequest& request, const QByteArray& body) {
    if (m_connectionsSuspect && !replyInFlight()) {
        m_network.clearConnectionCache();
        m_connectionsSuspect = false;
    }
    return m_network.post(request, body);
}

bool HttpClient::replyInFlight() const {
    // A manager's replies are its children until they are deleted.
    const auto replies = m_network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    return std::any_of(replies.begin(), replies.end(), [](const QNetworkReply* r) { return r->isRunning(); });
}

} // namespace ovramac
