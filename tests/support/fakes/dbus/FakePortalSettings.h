#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace ovramac::testing {

// The desktop portal's settings on a test bus: answers the appearance's colour scheme, wrapped
// in a second variant as older portals do, and announces changes.
class FakePortalSettings final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Without a value, Read answers as a portal that has no such setting.
    FakePortalSettings(QDBusConnection bus, std::optional<uint> colorScheme);
    ~FakePortalSettings() override;

    bool registered() const { return m_registered; }
    int reads() const { return m_reads; }
    // Changes the setting and says so on the bus.
    void change(uint colorScheme);

public slots:
    QDBusVariant Read(const QString& group, const QString& key);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    std::optional<uint> m_colorScheme;
    int m_reads = 0;
};

} // namespace ovramac::testing
