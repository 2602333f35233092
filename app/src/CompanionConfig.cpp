// Pointing the app at a server from the panel.

#include "ovramac/app/Companion.h"

#include "ovramac/app/ServerConfig.h"
#include "ovramac/platform/SettingsStore.h"

namespace ovramac {
namespace {

// Not a setting of the user's: only whether the first-run panel has been shown.
constexpr auto firstRunHintKey = "firstRunHintShown";

} // namespace

std::optional<QString> Companion::saveServerConfig(const QString& url, const QString& key) {
    const auto problem = ServerConfig::save(url.toStdString(), key.toStdString(), m_services.fileSystem);
    if (!problem) return std::nullopt;
    return QString::fromStdString(ServerConfig::sentence(*problem));
}

QString Companion::savedServerAddress() const {
    return QString::fromStdString(ServerConfig::savedAddress(m_services.fileSystem));
}

bool Companion::takeFirstRunHint() {
    if (m_firstRunHintTaken) return false;
    m_firstRunHintTaken = true;
    if (ServerConfig::read(m_services.fileSystem).config) return false;
    if (m_services.settings.boolValue(firstRunHintKey).value_or(false)) return false;
    m_services.settings.setBool(firstRunHintKey, true);
    return true;
}

} // namespace ovramac
