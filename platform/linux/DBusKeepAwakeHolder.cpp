/*
 * Keeps the computer awake by asking two D-Bus services at once, login1 on the system bus and the
 * screen saver on the session bus; either one granting it counts as held. Requests are
 * asynchronous, so m_wanted records what the caller wants now, and each answer is checked against
 * it when it arrives. login1 grants a file descriptor that holds for as long as it is open, the
 * screen saver a cookie that must be handed back. Handlers compare the state before and after
 * their work, and call the callback only if it differs.
 */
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
        // Taken before the refusal is cleared, as clearing it can by itself turn "unavailable"
        // back into "not known yet".
        const auto before = standing();
        m_login1Refused = false;
        if (m_wanted) askLogin1();
        changed(before);
    });
    connect(&m_screenSaverWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        const auto before = standing();
        m_screenSaverRefused = false;
        if (m_wanted) askScreenSaver();
        changed(before);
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

// Safe to repeat: a service that has already granted the request, or has yet to answer, is not
// asked again. The change callback is not called from here, even when a bus is not connected.
void DBusKeepAwakeHolder::hold() {
    m_wanted = true;
    askLogin1();
    askScreenSaver();
}

// Requests still under way are not cancelled; with m_wanted false, their answers are given back on
// arrival. The refusals are forgotten, so that the next hold starts afresh.
void DBusKeepAwakeHolder::release() {
    m_wanted = false;
    m_login1Refused = false;
    m_screenSaverRefused = false;
    closeInhibitor();
    unInhibitScreenSaver();
}

bool DBusKeepAwakeHolder::isHeld() {
    return m_inhibitor >= 0 || m_cookie.has_value();
}

// True only once both services have refused. While one may still answer, the holder is neither
// held nor unavailable.
bool DBusKeepAwakeHolder::isUnavailable() {
    return m_wanted && !isHeld() && !asking() && m_login1Refused && m_screenSaverRefused;
}

void DBusKeepAwakeHolder::setOnChange(std::function<void()> changed) {
    m_changed = std::move(changed);
}

void DBusKeepAwakeHolder::screenSaverGone() {
    const auto before = standing();
    // The cookie is dropped without an UnInhibit call, since the service that issued it is gone.
    m_cookie.reset();
    changed(before);
}

void DBusKeepAwakeHolder::askLogin1() {
    // A hold that follows a release while the call is still pending sends no second one: the first
    // answer then serves the new hold.
    if (m_inhibitor >= 0 || m_login1Pending) return;
    if (!m_system.isConnected()) {
        m_login1Refused = true;
        return;
    }
    auto message = QDBusMessage::createMethodCall(login1Service, QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"),
                                                  QStringLiteral("Inhibit"));
    // "block" asks for a lock that prevents sleep and idle handling, where "delay" would only
    // postpone sleep for a while.
    message << QStringLiteral("sleep:idle") << QStringLiteral("OvraMac") << why << QStringLiteral("block");
    m_login1Pending = true;
    auto* call = new QDBusPendingCallWatcher(m_system.asyncCall(message, callTimeoutMilliseconds), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &DBusKeepAwakeHolder::login1Answered);
}

void DBusKeepAwakeHolder::askScreenSaver() {
    if (m_cookie || m_screenSaverPending) return;
    if (!m_session.isConnected()) {
        m_screenSaverRefused = true;
        return;
    }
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
    const auto before = standing();
    m_login1Pending = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // The reply's own copy closes with it; ours must not leak into children.
    const int inhibitor = reply.isError() || !reply.value().isValid()
                              ? -1
                              : ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    // An answer without a usable descriptor, or one that could not be duplicated, counts as a
    // refusal like an error does.
    m_login1Refused = inhibitor < 0;
    // If release was called while login1 was answering, closing the new descriptor at once gives
    // the lock up again.
    if (inhibitor < 0 || !m_wanted || m_inhibitor >= 0) {
        if (inhibitor >= 0) ::close(inhibitor);
        changed(before);
        return;
    }
    m_inhibitor = inhibitor;
    // Only the other end going away makes the write end of the pipe readable (as an error):
    // login1 has dropped the inhibitor.
    m_inhibitorWatch = std::make_unique<QSocketNotifier>(m_inhibitor, QSocketNotifier::Read);
    connect(m_inhibitorWatch.get(), &QSocketNotifier::activated, this, [this] {
        const auto before = standing();
        closeInhibitor();
        changed(before);
    });
    changed(before);
}

void DBusKeepAwakeHolder::screenSaverAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const auto before = standing();
    m_screenSaverPending = false;
    const QDBusPendingReply<uint> reply = *call;
    m_screenSaverRefused = reply.isError();
    if (!reply.isError()) {
        // Kept in an optional, so that a cookie of 0 still counts as held.
        m_cookie = reply.value();
        // Released in the meantime: the cookie is stored first because unInhibitScreenSaver sends
        // back the stored one.
        if (!m_wanted) unInhibitScreenSaver();
    }
    changed(before);
}

void DBusKeepAwakeHolder::closeInhibitor() {
    if (m_inhibitor < 0) return;
    // The notifier goes before the descriptor is closed, or it would watch a number that may
    // already belong to another file.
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
    // The message has its own copy by now. Forgetting the cookie here means a second release sends
    // nothing.
    m_cookie.reset();
    m_session.send(message);
}

std::pair<bool, bool> DBusKeepAwakeHolder::standing() {
    return {isHeld(), isUnavailable()};
}

// `before` must come from standing() ahead of any change. Going from {false, false} to {true,
// false} calls the callback; a second service granting while the first already holds leaves {true,
// false} and does not.
void DBusKeepAwakeHolder::changed(std::pair<bool, bool> before) {
    if (before != standing() && m_changed) m_changed();
}

} // namespace ovramac
