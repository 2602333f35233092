#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

namespace ovramac {

// One picture of an icon as StatusNotifierItem hosts take it: ARGB32 in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

struct SniToolTip {
    QString iconName;
    SniPixmaps icon;
    QString title;
    QString text;
};

// The tray icon as a StatusNotifierItem of our own, for hosts such as KDE's panel and waybar:
// unlike Qt's, it says whether it is passive, active or needs attention. Used only where a
// watcher is on the session bus.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(ovramac::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(ovramac::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(ovramac::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(ovramac::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The name a host's watcher holds on the session bus.
    static QString watcherService();
    // Puts the item on the bus and tells the watcher, for a watcher known to be there; nothing is
    // waited for. False where the item could not be put on the bus.
    bool registerWithWatcher();
    bool isRegistered() const { return m_registered; }

    void setStatus(const QString& status);
    void setToolTip(const QString& text);
    void setIcon(const QIcon& icon);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("ovramac"); }
    QString title() const { return QStringLiteral("OvraMac"); }
    QString status() const { return m_status; }
    int windowId() const { return 0; }
    QString iconName() const { return m_icon.name(); }
    SniPixmaps iconPixmap() const { return m_pixmaps; }
    QString empty() const { return {}; }
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    // No exported menu: hosts ask for it with ContextMenu, and the app shows its own.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewStatus(const QString& status);
    void NewToolTip();
    void NewIcon();
    void NewTitle();

    void activated(QPoint at);
    void contextMenuRequested(QPoint at);

private:
    void registerAgain(const QString& watcher);

    // Asks the bus for our name, or gives it back, without waiting for its answer.
    void sendToBus(const QString& method, const QVariantList& arguments);

    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
    QString m_status = QStringLiteral("Active");
    QString m_toolTip;
    QIcon m_icon;
    SniPixmaps m_pixmaps;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

} // namespace ovramac

Q_DECLARE_METATYPE(ovramac::SniPixmap)
Q_DECLARE_METATYPE(ovramac::SniToolTip)
