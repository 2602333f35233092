#include "ovramac/app/ReplyFinished.h"

#include <QNetworkReply>

namespace ovramac {

ReplyFinished::ReplyFinished(QNetworkReply* reply) : m_reply(reply) {}

bool ReplyFinished::await_ready() const noexcept {
    return !m_reply || m_reply->isFinished();
}

void ReplyFinished::await_suspend(std::coroutine_handle<> waiting) {
    m_waiting = waiting;
    m_context = std::make_unique<QObject>();
    QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), [this] { resume(); });
    // Destroyed unfinished, for example with its manager: resume from the event loop rather than
    // from inside the destructor of whatever is being torn down.
    QObject::connect(
        m_reply, &QObject::destroyed, m_context.get(), [this] { resume(); }, Qt::QueuedConnection);
}

void ReplyFinished::resume() {
    if (!m_waiting) return;
    if (m_reply) QObject::disconnect(m_reply, nullptr, m_context.get(), nullptr);
    std::exchange(m_waiting, nullptr).resume();
}

} // namespace ovramac
