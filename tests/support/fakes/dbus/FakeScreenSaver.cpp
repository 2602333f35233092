/*
 * Hands out screen saver cookies on a test bus and keeps three records: those still held, those
 * given, and those returned.
 */
#include "fakes/dbus/FakeScreenSaver.h"

#include "fakes/dbus/FakeService.h"

namespace ovramac::testing {

FakeScreenSaver::FakeScreenSaver(QDBusConnection bus) : m_bus(std::move(bus)) {
    m_registered = offerService(m_bus, QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("/org/freedesktop/ScreenSaver"), this);
}

FakeScreenSaver::~FakeScreenSaver() {
    leave();
}

void FakeScreenSaver::leave() {
    withdrawService(m_bus, QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"));
}

uint FakeScreenSaver::Inhibit(const QString&, const QString&) {
    if (!failWith.isEmpty()) {
        sendErrorReply(failWith, QStringLiteral("refused by the test"));
        // The error reply has already been sent, so this 0 does not reach the caller.
        return 0;
    }
    // Cookies run 7001, 7014, 7027 and so on.
    const uint cookie = m_next;
    m_next += 13;
    m_inhibited.insert(cookie);
    m_given.push_back(cookie);
    return cookie;
}

void FakeScreenSaver::UnInhibit(uint cookie) {
    m_unInhibited.push_back(cookie);
    // Erasing an unknown cookie does nothing, but the call above is still recorded.
    m_inhibited.erase(cookie);
}

} // namespace ovramac::testing
