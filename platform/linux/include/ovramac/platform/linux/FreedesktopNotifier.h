#pragma once

#include "ovramac/platform/Notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace ovramac {

// Notifications through the desktop's notification service on the session bus, where one runs
// or can be started. Main thread only.
class FreedesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection sessionBus, QObject* parent = nullptr);

    bool notify(const std::string& summary, const std::string& body) override;

private:
    void send(const QString& summary, const QString& body);

    QDBusConnection m_session;
    // Whether the service reads markup in bodies; unknown until it said so.
    std::optional<bool> m_bodyMarkup;
    // Who held the service's name when it was asked: the answer holds for that program only.
    QString m_answeringOwner;
    std::vector<std::pair<QString, QString>> m_waiting;
};

} // namespace ovramac
