/*
 * Plays the settings part of the desktop portal with a single setting, the colour scheme. Read
 * answers from the stored value, and change replaces that value before it sends the signal, so a
 * client that reads on hearing it gets the new one.
 */
#include "fakes/dbus/FakePortalSettings.h"

#include "fakes/dbus/FakeService.h"

#include <QDBusMessage>

namespace ovramac::testing {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace

FakePortalSettings::FakePortalSettings(QDBusConnection bus, std::optional<uint> colorScheme)
    : m_bus(std::move(bus)), m_colorScheme(colorScheme) {
    // The object goes up before the name is claimed, so whoever sees the name appear finds the
    // object there.
    m_registered =
        m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(service);
}

FakePortalSettings::~FakePortalSettings() {
    withdrawService(m_bus, service, path);
}

QDBusVariant FakePortalSettings::Read(const QString& group, const QString& key) {
    // Counted before the checks, so refused reads count too.
    ++m_reads;
    if (group != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme") ||
        !m_colorScheme) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("no such setting"));
        return {};
    }
    // Two variant layers here, while the signal in change carries one.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*m_colorScheme)));
}

void FakePortalSettings::change(uint colorScheme) {
    m_colorScheme = colorScheme;
    auto signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(colorScheme));
    m_bus.send(signal);
}

} // namespace ovramac::testing
