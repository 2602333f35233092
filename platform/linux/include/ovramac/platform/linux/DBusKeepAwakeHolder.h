#pragma once

#include "ovramac/platform/KeepAwakeHolder.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <optional>
#include <utility>

class QDBusPendingCallWatcher;

namespace ovramac {

// Keeps the computer awake through the system's own services, no child: a login1 "sleep:idle"
// inhibitor on the system bus, held as the file descriptor it returns, and the session's screen
// saver inhibition for the display. Held while either really stands. Main thread only.
class DBusKeepAwakeHolder final : public QObject, public KeepAwakeHolder {
    Q_OBJECT
public:
    // Either bus may be unreachable; what it would have held then is simply not held.
    DBusKeepAwakeHolder(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);
    ~DBusKeepAwakeHolder() override;

    void hold() override;
    void release() override;
    bool isHeld() override;
    // Wanted, and neither service could be asked or granted it.
    bool isUnavailable() override;
    void setOnChange(std::function<void()> changed) override;
    // True while a service has yet to answer.
    bool asking() const { return m_login1Pending || m_screenSaverPending; }

private slots:
    void screenSaverGone();

private:
    void askLogin1();
    void askScreenSaver();
    void login1Answered(QDBusPendingCallWatcher* call);
    void screenSaverAnswered(QDBusPendingCallWatcher* call);
    void closeInhibitor();
    void unInhibitScreenSaver();
    // Held, and unavailable: what `setOnChange` reports a change of.
    std::pair<bool, bool> standing();
    void changed(std::pair<bool, bool> before);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QDBusServiceWatcher m_login1Watch;
    QDBusServiceWatcher m_screenSaverWatch;
    bool m_wanted = false;
    bool m_login1Pending = false;
    bool m_screenSaverPending = false;
    // The last ask of each service failed, or its bus is not there; until the service (re)appears.
    bool m_login1Refused = false;
    bool m_screenSaverRefused = false;
    // The login1 inhibitor: it stands exactly as long as this descriptor is open.
    int m_inhibitor = -1;
    std::unique_ptr<QSocketNotifier> m_inhibitorWatch;
    std::optional<uint> m_cookie;
    std::function<void()> m_changed;
};

} // namespace ovramac
