/*
 * Plays the notification service on a test bus: it claims the name on construction, keeps what
 * Notify is sent, and gives the name up on destruction.
 */
#include "fakes/dbus/FakeNotifications.h"

#include "fakes/dbus/FakeService.h"

namespace ovramac::testing {

FakeNotifications::FakeNotifications(QDBusConnection bus, bool bodyMarkup)
    : m_bus(std::move(bus)), m_bodyMarkup(bodyMarkup) {
    m_registered = offerService(m_bus, QStringLiteral("org.freedesktop.Notifications"),
                                QStringLiteral("/org/freedesktop/Notifications"), this);
}

FakeNotifications::~FakeNotifications() {
    withdrawService(m_bus, QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("/org/freedesktop/Notifications"));
}

QStringList FakeNotifications::GetCapabilities() {
    QStringList capabilities{QStringLiteral("body")};
    // Lets a test cover senders both with and without markup support.
    if (m_bodyMarkup) capabilities << QStringLiteral("body-markup");
    return capabilities;
}

uint FakeNotifications::Notify(const QString& application, uint, const QString& icon, const QString& summary,
                               const QString& body, const QStringList&, const QVariantMap&, int timeout) {
    m_shown.push_back({application, icon, summary, body, timeout});
    // The id is the new count, so the first is 1 and 0 is never given. The id to replace is
    // ignored: a replacement is one more entry.
    return static_cast<uint>(m_shown.size());
}

void FakeNotifications::CloseNotification(uint) {}

} // namespace ovramac::testing
