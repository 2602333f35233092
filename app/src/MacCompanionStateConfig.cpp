// Pointing the app at a server from the panel.

#include "ovramac/app/MacCompanionState.h"

#include "ovramac/ConfigWriter.h"
#include "ovramac/OvraMacConfig.h"
#include "ovramac/app/ServerConfig.h"

namespace ovramac {

std::optional<QString> MacCompanionState::saveServerConfig(const QString& url, const QString& key) {
    const auto typed = ConfigWriter::cleaned(url.toStdString(), key.toStdString());
    auto problem = ConfigWriter::check(typed);
    // The loop reads the address the way Qt does: an address Qt refuses would never connect.
    if (!problem && !ServerConfig::address(typed.url).isValid())
        problem = ConfigWriter::Problem::addressBadCharacters;
    if (!problem) {
        auto& fileSystem = m_services.fileSystem;
        problem = ConfigWriter::save(OvraMacConfig::defaultURL(fileSystem), typed.url, typed.key, fileSystem);
    }
    if (!problem) return std::nullopt;
    const auto sentence = ConfigWriter::sentence(*problem);
    return QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size()));
}

} // namespace ovramac
