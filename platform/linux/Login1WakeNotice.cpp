/*
 * Calls the stored callback when the system wakes, which login1 tells with a PrepareForSleep
 * signal whose argument is false. The signal is heard from any sender, so each wake is checked
 * against the owner of login1's bus name. One that arrives before the owner is known is held, and
 * checked as soon as it is.
 */
#include "ovramac/platform/linux/Login1WakeNotice.h"

#include <QDBusMessage>

namespace ovramac {
namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");

} // namespace

Login1WakeNotice::Login1WakeNotice(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), m_system(std::move(systemBus)), m_login1(m_system, login1) {
    m_system.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                     this, SLOT(prepareForSleep(QDBusMessage)));
    // A wake heard before the bus said who login1 is counts once it has.
    connect(&m_login1, &BusNameOwner::known, this, [this] {
        if (m_heldWakeFrom && m_login1.holds(*std::exchange(m_heldWakeFrom, std::nullopt))) woke();
    });
}

void Login1WakeNotice::setOnWake(std::function<void()> woke) {
    m_woke = std::move(woke);
}

void Login1WakeNotice::prepareForSleep(const QDBusMessage& signal) {
    const auto arguments = signal.arguments();
    // True before sleeping; false once awake.
    if (arguments.size() != 1 || arguments.front().toBool()) return;
    if (!m_login1.isKnown()) {
        // Only the latest early wake is kept, so several of them lead to one call at most.
        m_heldWakeFrom = signal.service();
        return;
    }
    if (m_login1.holds(signal.service())) woke();
}

void Login1WakeNotice::woke() {
    if (m_woke) m_woke();
}

} // namespace ovramac
