#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <set>
#include <vector>

namespace ovramac::testing {

// The session's screen saver on a test bus: hands out cookies and records what is given back.
class FakeScreenSaver final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeScreenSaver(QDBusConnection bus);
    ~FakeScreenSaver() override;

    bool registered() const { return m_registered; }
    QString failWith;
    // Cookies handed out and not yet given back.
    const std::set<uint>& inhibited() const { return m_inhibited; }
    const std::vector<uint>& given() const { return m_given; }
    // Every UnInhibit, known cookie or not.
    const std::vector<uint>& unInhibited() const { return m_unInhibited; }
    // The service leaves the bus.
    void leave();

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    // Not small numbers, so a cookie made up by mistake does not match by luck.
    uint m_next = 7001;
    std::set<uint> m_inhibited;
    std::vector<uint> m_given;
    std::vector<uint> m_unInhibited;
};

} // namespace ovramac::testing
