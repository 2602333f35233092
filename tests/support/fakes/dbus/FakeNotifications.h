#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace ovramac::testing {

// The desktop's notification service on a test bus; records each notification.
class FakeNotifications final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString application, icon, summary, body;
        int timeout = 0;
        QStringList actions = {};
    };

    FakeNotifications(QDBusConnection bus, bool bodyMarkup, bool actions = false);
    ~FakeNotifications() override;

    bool registered() const { return m_registered; }
    // Answers each notification with an error instead of showing it.
    bool refuses = false;
    const std::vector<Shown>& shown() const { return m_shown; }
    // The user picks the action `key` of the notification numbered `id` (from 1): "default" is a
    // click on the notification itself. Or closes it.
    void invoke(uint id, const QString& key = QStringLiteral("default"));
    void close(uint id);

public slots:
    QStringList GetCapabilities();
    // The parameter types form the D-Bus signature, so changing one breaks callers.
    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);

private:
    QDBusConnection m_bus;
    bool m_bodyMarkup;
    bool m_actions;
    bool m_registered = false;
    std::vector<Shown> m_shown;
};

} // namespace ovramac::testing
