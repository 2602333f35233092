/*
 * Listens on the system bus for login1's PrepareForSleep signal, which carries true before sleep
 * and false after waking, and passes on only the latter. Setting a callback replaces the earlier
 * one; without one, a wake goes unreported.
 */
#include "ovramac/platform/linux/Login1WakeNotice.h"

namespace ovramac {

Login1WakeNotice::Login1WakeNotice(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), m_system(std::move(systemBus)) {
    m_system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                     this, SLOT(prepareForSleep(bool)));
}

void Login1WakeNotice::setOnWake(std::function<void()> woke) {
    m_woke = std::move(woke);
}

void Login1WakeNotice::prepareForSleep(bool goingToSleep) {
    if (!goingToSleep && m_woke) m_woke();
}

} // namespace ovramac
