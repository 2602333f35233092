#include "ovramac/platform/linux/DBusKeepAwakeHolder.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace ovramac {
namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString why = QStringLiteral("Keeping the computer awake for coding agents");
// A service that does not answer in this long counts as absent.
constexpr int callTimeoutMilliseconds = 10000;

} // namespace

DBusKeepAwakeHolder::DBusKeepAwakeHolder(QDBusConnection systemBus, QDBusConnection sessionBus,
                                         QObject* parent)
    : QObject(parent), m_system(std::move(systemBus)), m_session(std::move(sessionBus)),
      m_login1Watch(login1Service, m_system, QDBusServiceWatcher::WatchForOwnerChange),
      m_screenSaverWatch(screenSaverService, m_session, QDBusServiceWatcher::WatchForOwnerChange) {
    // A service that starts late is asked at once; a screen saver that goes takes its
    // inhibition with it. The login1 inhibitor lives in its descriptor, not in the service.
    connect(&m_login1Watch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_wanted) askLogin1();
    });
    connect(&m_screenSaverWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_wanted) askScreenSaver();
    });
    connect(&m_screenSaverWatch, &QDBusServiceWatcher::serviceUnregistered, this,
            &DBusKeepAwakeHolder::screenSaverGone);
    // So does the session bus going away: the connection tells only through this local signal.
    m_session.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                      QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                      SLOT(screenSaverGone()));
    // Given up while the event loop still runs, not from a static's destructor after it.
    if (const auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DBusKeepAwakeHolder::release);
}

DBusKeepAwakeHolder::~DBusKeepAwakeHolder() {
    release();
}

void DBusKeepAwakeHolder::hold() {
    m_wanted = true;
    askLogin1();
    askScreenSaver();
}

void DBusKeepAwakeHolder::release() {
    m_wanted = false;
    closeInhibitor();
    unInhibitScreenSaver();
}

bool DBusKeepAwakeHolder::isHeld() {
    return m_inhibitor >= 0 || m_cookie.has_value();
}

void DBusKeepAwakeHolder::setOnChange(std::function<void()> changed) {
    m_changed = std::move(changed);
}

void DBusKeepAwakeHolder::screenSaverGone() {
    const bool wasHeld = isHeld();
    m_cookie.reset();
    changed(wasHeld);
}

void DBusKeepAwakeHolder::askLogin1() {
    if (m_inhibitor >= 0 || m_login1Pending || !m_system.isConnected()) return;
    auto message = QDBusMessage::createMethodCall(login1Service, QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"),
                                                  QStringLiteral("Inhibit"));
    message << QStringLiteral("sleep:idle") << QStringLiteral("OvraMac") << why << QStringLiteral("block");
    m_login1Pending = true;
    auto* call = new QDBusPendingCallWatcher(m_system.asyncCall(message, callTimeoutMilliseconds), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &DBusKeepAwakeHolder::login1Answered);
}

void DBusKeepAwakeHolder::askScreenSaver() {
    if (m_cookie || m_screenSaverPending || !m_session.isConnected()) return;
    auto message =
        QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       screenSaverService, QStringLiteral("Inhibit"));
    message << QStringLiteral("OvraMac") << why;
    m_screenSaverPending = true;
    auto* call = new QDBusPendingCallWatcher(m_session.asyncCall(message, callTimeoutMilliseconds), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &DBusKeepAwakeHolder::screenSaverAnswered);
}

void DBusKeepAwakeHolder::login1Answered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    m_login1Pending = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError() || !reply.value().isValid()) return;
    // The reply's own copy closes with it; ours must not leak into children.
    const int inhibitor = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (inhibitor < 0) return;
    if (!m_wanted || m_inhibitor >= 0) {
        ::close(inhibitor);
        return;
    }
    const bool wasHeld = isHeld();
    m_inhibitor = inhibitor;
    // Only the other end going away makes the write end of the pipe readable (as an error):
    // login1 has dropped the inhibitor.
    m_inhibitorWatch = std::make_unique<QSocketNotifier>(m_inhibitor, QSocketNotifier::Read);
    connect(m_inhibitorWatch.get(), &QSocketNotifier::activated, this, [this] {
        const bool wasHeld = isHeld();
        closeInhibitor();
        changed(wasHeld);
    });
    changed(wasHeld);
}

void DBusKeepAwakeHolder::screenSaverAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    m_screenSaverPending = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) return;
    const bool wasHeld = isHeld();
    m_cookie = reply.value();
    if (!m_wanted) {
        unInhibitScreenSaver();
        return;
    }
    changed(wasHeld);
}

void DBusKeepAwakeHolder::closeInhibitor() {
    if (m_inhibitor < 0) return;
    m_inhibitorWatch.reset();
    ::close(m_inhibitor);
    m_inhibitor = -1;
}

void DBusKeepAwakeHolder::unInhibitScreenSaver() {
    if (!m_cookie) return;
    auto message =
        QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       screenSaverService, QStringLiteral("UnInhibit"));
    message << *m_cookie;
    m_cookie.reset();
    m_session.send(message);
}

void DBusKeepAwakeHolder::changed(bool wasHeld) {
    if (wasHeld != isHeld() && m_changed) m_changed();
}

} // namespace ovramac
