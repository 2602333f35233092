/*
 * Follows the desktop's colour scheme over D-Bus and switches the application's palette to match.
 * The constructor subscribes to change signals and then sends one asynchronous Read, so the first
 * value arrives through the event loop. Signals count only once m_portal holds the sender to
 * trust, which the Read's answer or a change of the name's owner supplies. Both the answer and
 * later signals pass through fromPortalValue into apply, where the scheme and palette change
 * together.
 */
#include "ColorSchemeWatcher.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace ovramac {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
// This pair is both what Read asks for and what settingChanged filters on, so the two stay in
// step.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant that older portals wrap in a second one; either way, the value inside.
QVariant unwrapped(QVariant value) {
    // Each pass removes one layer: a variant in a variant around 1 takes two passes, and the third
    // stops at the plain number. The bound ends the loop on deeper nesting, and what is then still
    // wrapped reads as no number.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

} // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_themePalette(QApplication::palette()) {
    // Without a bus nothing is subscribed or asked, and the scheme stays at theme.
    if (!m_bus.isConnected()) return;
    // Heard from any sender and sorted here: naming the portal would have the bus asked, and
    // waited for, who holds its name. The portal is whoever answers the question below, or takes
    // the name later.
    m_bus.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    auto* holder =
        new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A restarted portal has a new unique name, and its signals would be dropped without this.
    // When the portal leaves, the new owner is empty, so signals are ignored until another takes
    // the name; the scheme last applied stays.
    connect(holder, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& now) { m_portal = now; });
    auto message =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << appearance << colorSchemeKey;
    // Asked without waiting: a desktop without the portal must not hold up the start.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // An error the bus gives for a portal that is not there comes from the bus itself.
        const auto sender = call->reply().service();
        // The sender is kept even when the portal itself answers with an error, so its later
        // signals still count. A name the owner watcher has already stored is not replaced.
        if (sender != QLatin1String("org.freedesktop.DBus") && m_portal.isEmpty()) m_portal = sender;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) return;
        apply(fromPortalValue(reply.argumentAt(0)));
    });
}

ColorSchemeWatcher::Scheme ColorSchemeWatcher::fromPortalValue(const QVariant& value) {
    const QVariant inner = unwrapped(value);
    bool isNumber = false;
    // Without the flag a failed conversion would look like a real 0; here both end as theme.
    const uint number = inner.toUInt(&isNumber);
    if (!isNumber) return Scheme::theme;
    return number == 1 ? Scheme::dark : number == 2 ? Scheme::light : Scheme::theme;
}

QPalette ColorSchemeWatcher::darkPalette() {
    QPalette palette(QColor(0x3a, 0x3a, 0x3c), QColor(0x26, 0x26, 0x28));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::BrightText})
        palette.setColor(role, QColor(0xec, 0xec, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1e));
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::ToolTipText, QColor(0xec, 0xec, 0xee));
    palette.setColor(QPalette::PlaceholderText, QColor(0x98, 0x98, 0x9d));
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
    // Setting a role without a group sets it for all groups, so the disabled shades must come
    // after the general ones or be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x84));
    return palette;
}

QPalette ColorSchemeWatcher::lightPalette() {
    // Roles not set below, such as the tooltip colours, keep what this constructor gives them.
    QPalette palette(QColor(0xef, 0xef, 0xf0), QColor(0xf6, 0xf6, 0xf6));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, QColor(0x1c, 0x1c, 0x1e));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x7a, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(0x9a, 0x9a, 0x9e));
    return palette;
}

// Takes the whole message rather than its arguments, because the subscription names no sender and
// it has to be checked here.
void ColorSchemeWatcher::settingChanged(const QDBusMessage& message) {
    // Only the portal's own, and only after its answer, which is newer than anything it sent before.
    if (m_portal.isEmpty() || message.service() != m_portal) return;
    const auto arguments = message.arguments();
    // The count is tested first, which keeps the indexing in range.
    if (arguments.size() != 3 || arguments[0].toString() != appearance ||
        arguments[1].toString() != colorSchemeKey)
        return;
    apply(fromPortalValue(arguments[2]));
}

void ColorSchemeWatcher::apply(Scheme scheme) {
    // The scheme starts as theme, so a first answer of no preference changes nothing and emits
    // nothing.
    if (scheme == m_scheme) return;
    // Stored before the palette is set, so code that reacts to either the palette or the signal
    // already reads the new scheme.
    m_scheme = scheme;
    QApplication::setPalette(scheme == Scheme::dark    ? darkPalette()
                             : scheme == Scheme::light ? lightPalette()
                                                       : m_themePalette);
    emit schemeChanged();
}

} // namespace ovramac
