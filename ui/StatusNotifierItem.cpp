/*
 * Puts the tray icon on a D-Bus connection as an object that hosts read and call. Registration
 * exports the object, asks for a bus name and then tells the watcher, none of it waiting for a
 * reply. After that the setters store new state and emit signals, which the export relays to hosts
 * so they can read the properties again. Calls from hosts come in as slots and leave as Qt signals
 * for the app to act on.
 */
#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

namespace ovramac {
namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
// The path is the same for every item, so a second item on the same connection fails to register
// while the first is still there.
const QString itemPath = QStringLiteral("/StatusNotifierItem");
// Never counted down, so a later item in this process cannot reuse an earlier one's name.
int itemsMade = 0;

// An icon may give a smaller picture than asked for, so width and height come from the image, not
// from `size`. An icon with no picture gives an empty list.
SniPixmaps pixmapsOf(const QIcon& icon) {
    SniPixmaps pixmaps;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        SniPixmap pixmap{image.width(), image.height(), QByteArray()};
        // Four bytes a pixel: 22 by 22 takes 1936. The cast comes first so that the product is not
        // worked out in int.
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // Swapped per pixel, so opaque red, 0xffff0000, goes out as ff ff 00 00 on any
            // processor.
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(row[x]);
        }
        pixmaps << pixmap;
    }
    return pixmaps;
}

} // namespace

// The order of the fields is the wire format, (iiay); the reading operator must keep to the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// Goes out as (sa(iiay)ss); the nested list uses the SniPixmap operator above.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icon << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icon >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_service(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                                            .arg(QCoreApplication::applicationPid())
                                                            .arg(++itemsMade)) {
    // The property types must be known to Qt D-Bus before a host reads them; registering them
    // again for a later item does no harm.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

// An item that never registered holds neither path nor name, so there is nothing to give back.
StatusNotifierItem::~StatusNotifierItem() {
    if (!m_registered) return;
    m_bus.unregisterObject(itemPath);
    sendToBus(QStringLiteral("ReleaseName"), {m_service});
}

QString StatusNotifierItem::watcherService() {
    return watcherName;
}

void StatusNotifierItem::sendToBus(const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    m_bus.send(message);
}

bool StatusNotifierItem::registerWithWatcher() {
    if (m_registered) return true;
    // Exported before the name is asked for, so a host that hears of the name finds the object
    // there. On failure nothing else has been sent, and the call can be tried again.
    if (!m_bus.registerObject(itemPath, this,
                              QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots |
                                  QDBusConnection::ExportAllSignals))
        return false;
    // The name is ours alone (the process and a count): it is asked for, not waited for. The bus
    // takes one connection's messages in order, so it is ours before the watcher hears of it.
    constexpr uint doNotQueue = 4;
    // `doNotQueue` must stay a uint: the bus checks argument types, and RequestName takes a string
    // and an unsigned number.
    sendToBus(QStringLiteral("RequestName"), {m_service, doNotQueue});
    auto call = QDBusMessage::createMethodCall(watcherName, QStringLiteral("/StatusNotifierWatcher"),
                                               watcherName, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // Not waited for: a watcher that answers late must not hold the tray up.
    m_bus.send(call);
    // Means the messages were sent, not that the watcher accepted the item.
    m_registered = true;
    // A host that restarts brings a new watcher, which must hear of the item again.
    auto* watcher =
        new QDBusServiceWatcher(watcherName, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerAgain);
    return true;
}

// The object and the name outlive the old watcher, so only the announcement is repeated.
void StatusNotifierItem::registerAgain(const QString&) {
    auto call = QDBusMessage::createMethodCall(watcherName, QStringLiteral("/StatusNotifierWatcher"),
                                               watcherName, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    m_bus.send(call);
}

void StatusNotifierItem::setStatus(const QString& status) {
    if (m_status == status) return;
    m_status = status;
    emit NewStatus(m_status);
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (m_toolTip == text) return;
    m_toolTip = text;
    emit NewToolTip();
}

// Has no check for an unchanged icon: each call renders all sizes and signals hosts. The pictures
// are kept so that property reads do not render again.
void StatusNotifierItem::setIcon(const QIcon& icon) {
    m_icon = icon;
    m_pixmaps = pixmapsOf(icon);
    emit NewIcon();
}

SniToolTip StatusNotifierItem::toolTip() const {
    // The first line is the title, the rest the text under it.
    const auto lines = m_toolTip.split(QLatin1Char('\n'));
    // "A\nB\nC" gives the title "A" and the text "B\nC"; a single line leaves the text empty.
    return {QString(), {}, lines.value(0), lines.mid(1).join(QLatin1Char('\n'))};
}

void StatusNotifierItem::Activate(int x, int y) {
    emit activated(QPoint(x, y));
}

// Emits the same signal as Activate, so receivers cannot tell the two clicks apart.
void StatusNotifierItem::SecondaryActivate(int x, int y) {
    emit activated(QPoint(x, y));
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    emit contextMenuRequested(QPoint(x, y));
}

// Does nothing, but being exported it lets a host's scroll call succeed instead of failing as an
// unknown method.
void StatusNotifierItem::Scroll(int, const QString&) {}

} // namespace ovramac
