#pragma once

#include "ovramac/platform/Notifier.h"
#include "ovramac/platform/linux/BusNameOwner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovramac {

// Notifications through the desktop's notification service on the session bus, where one runs
// or can be started. Nothing is waited for: a notification is taken whenever there is a bus, and
// one that no service shows after all is told through the Notifier's unshown handler. Main
// thread only.
class FreedesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection sessionBus, QObject* parent = nullptr);

    using Notifier::notify;
    bool notify(const std::string& summary, const std::string& body, NotificationAction action) override;

    // Notifications whose action can still be picked are kept up to this many, the newest.
    static constexpr std::size_t actionsKept = 20;

private slots:
    void actionInvoked(const QDBusMessage& signal);
    void notificationClosed(const QDBusMessage& signal);

private:
    struct Notice {
        std::string summary;
        std::string body;
        NotificationAction action;
    };
    // What the service said it can do; unknown until it said so.
    struct Capabilities {
        bool bodyMarkup = false;
        bool actions = false;
    };

    // Finds who answers for the service, then hands it what waits.
    void findService();
    void useOwner(const QString& owner);
    void sendWaiting();
    void send(Notice notice);
    void unshown(const Notice& notice) const;
    // Sent by whoever holds the service's name.
    bool fromTheService(const QDBusMessage& signal) const;

    QDBusConnection m_session;
    std::optional<Capabilities> m_capabilities;
    // Who held the service's name when it was asked: the answer holds for that program only.
    QString m_answeringOwner;
    // Who holds it now; a service the bus started comes after the asking.
    BusNameOwner m_holder;
    std::vector<Notice> m_waiting;
    // The service's id of each shown notification that offers an action, oldest first.
    std::vector<std::pair<uint, NotificationAction>> m_actions;
    bool m_listening = false;
};

} // namespace ovramac
