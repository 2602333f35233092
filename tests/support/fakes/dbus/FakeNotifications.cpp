/*
 * Answers notification calls from memory. Notify appends what it was given to a list, and the new
 * entry's place in that list, counted from 1, is the id the caller gets back. invoke and close go
 * the other way: they send the signals that tell a client what the user did, without checking that
 * the id was ever handed out. The service is on the bus from construction to destruction.
 */
#include "fakes/dbus/FakeNotifications.h"

#include "fakes/dbus/FakeService.h"

#include <QDBusMessage>

namespace ovramac::testing {

FakeNotifications::FakeNotifications(QDBusConnection bus, bool bodyMarkup, bool actions)
    : m_bus(std::move(bus)), m_bodyMarkup(bodyMarkup), m_actions(actions) {
    m_registered = offerService(m_bus, QStringLiteral("org.freedesktop.Notifications"),
                                QStringLiteral("/org/freedesktop/Notifications"), this);
}

FakeNotifications::~FakeNotifications() {
    withdrawService(m_bus, QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("/org/freedesktop/Notifications"));
}

QStringList FakeNotifications::GetCapabilities() {
    QStringList capabilities{QStringLiteral("body")};
    if (m_bodyMarkup) capabilities << QStringLiteral("body-markup");
    if (m_actions) capabilities << QStringLiteral("actions");
    return capabilities;
}

// The id to replace and the hints are dropped, so a replacement is recorded as one more entry with
// a new id.
uint FakeNotifications::Notify(const QString& application, uint, const QString& icon, const QString& summary,
                               const QString& body, const QStringList& actions, const QVariantMap&,
                               int timeout) {
    if (refuses) {
        // The error itself is the reply to the D-Bus call, so the 0 returned after it does not
        // reach the caller, and nothing is recorded.
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Notifications are turned off"));
        return 0;
    }
    m_shown.push_back({application, icon, summary, body, timeout, actions});
    // The size after the push is the id: the first notification gets 1, stored at index 0.
    return static_cast<uint>(m_shown.size());
}

void FakeNotifications::CloseNotification(uint) {}

void FakeNotifications::invoke(uint id, const QString& key) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                             QStringLiteral("org.freedesktop.Notifications"),
                                             QStringLiteral("ActionInvoked"));
    signal << id << key;
    m_bus.send(signal);
}

void FakeNotifications::close(uint id) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                             QStringLiteral("org.freedesktop.Notifications"),
                                             QStringLiteral("NotificationClosed"));
    // Reason 2: dismissed by the user.
    signal << id << 2U;
    m_bus.send(signal);
}

} // namespace ovramac::testing
