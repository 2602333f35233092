#pragma once

#include "ovramac/platform/WakeNotice.h"
#include "ovramac/platform/linux/BusNameOwner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <optional>

namespace ovramac {

// login1's PrepareForSleep(false) on the system bus: the computer has just woken. Only login1
// itself is heard, and nothing waits on the bus. Main thread only.
class Login1WakeNotice final : public QObject, public WakeNotice {
    Q_OBJECT
public:
    explicit Login1WakeNotice(QDBusConnection systemBus, QObject* parent = nullptr);

    void setOnWake(std::function<void()> woke) override;

private slots:
    void prepareForSleep(const QDBusMessage& signal);

private:
    void woke();

    QDBusConnection m_system;
    BusNameOwner m_login1;
    // Who sent the last wake heard before the bus said who login1 is.
    std::optional<QString> m_heldWakeFrom;
    std::function<void()> m_woke;
};

} // namespace ovramac
