#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <optional>

namespace ovramac {

// The desktop's dark or light preference, where the desktop publishes it through the settings
// portal, applied to the application's palette; without one, the theme's own palette stays.
class ColorSchemeWatcher final : public QObject {
    Q_OBJECT
public:
    enum class Scheme { theme, dark, light };

    // Reads the preference on `bus` now and follows its changes from then on.
    explicit ColorSchemeWatcher(QDBusConnection bus, QObject* parent = nullptr);

    Scheme scheme() const { return m_scheme; }
    // The portal's value: 1 prefers dark, 2 light; anything else leaves the choice to the theme.
    static Scheme fromPortalValue(const QVariant& value);
    static QPalette darkPalette();
    static QPalette lightPalette();

signals:
    void schemeChanged();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void apply(Scheme scheme);

    QDBusConnection m_bus;
    // The portal's unique name, once it has answered or taken the name.
    QString m_portal;
    Scheme m_scheme = Scheme::theme;
    // The palette the application had before the desktop's preference was applied.
    QPalette m_themePalette;
};

} // namespace ovramac
