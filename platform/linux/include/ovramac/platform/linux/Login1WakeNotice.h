#pragma once

#include "ovramac/platform/WakeNotice.h"

#include <QDBusConnection>
#include <QObject>

namespace ovramac {

// login1's PrepareForSleep(false) on the system bus: the computer has just woken. Main thread only.
class Login1WakeNotice final : public QObject, public WakeNotice {
    Q_OBJECT
public:
    explicit Login1WakeNotice(QDBusConnection systemBus, QObject* parent = nullptr);

    void setOnWake(std::function<void()> woke) override;

private slots:
    void prepareForSleep(bool goingToSleep);

private:
    QDBusConnection m_system;
    std::function<void()> m_woke;
};

} // namespace ovramac
