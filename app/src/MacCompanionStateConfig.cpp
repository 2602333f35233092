// Pointing the app at a server from the panel.

#include "ovramac/app/MacCompanionState.h"

#include "ovramac/ConfigWriter.h"
#include "ovramac/OvraMacConfig.h"
#include "ovramac/app/ServerConfig.h"
#include "ovramac/platform/SettingsStore.h"

namespace ovramac {
namespace {

// Not a setting of the user's: only whether the first-run panel has been shown.
constexpr auto firstRunHintKey = "firstRunHintShown";

} // namespace

std::optional<QString> MacCompanionState::saveServerConfig(const QString& url, const QString& key) {
    const auto problem = ServerConfig::save(url.toStdString(), key.toStdString(), m_services.fileSystem);
    if (!problem) return std::nullopt;
    const auto sentence = ConfigWriter::sentence(*problem);
    return QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size()));
}

QString MacCompanionState::savedServerAddress() const {
    const auto saved = ServerConfig::read(m_services.fileSystem);
    return saved.config ? QString::fromStdString(saved.config->url) : QString();
}

bool MacCompanionState::takeFirstRunHint() {
    if (m_firstRunHintTaken) return false;
    m_firstRunHintTaken = true;
    if (ServerConfig::read(m_services.fileSystem).config) return false;
    if (m_services.settings.boolValue(firstRunHintKey).value_or(false)) return false;
    m_services.settings.setBool(firstRunHintKey, true);
    return true;
}

} // namespace ovramac
