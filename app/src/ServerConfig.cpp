#include "ovramac/app/ServerConfig.h"

#include <QHostAddress>

namespace ovramac {

ServerConfig ServerConfig::read(const FileSystem& fileSystem) {
    const auto file = PrivateFile::read(OvraMacConfig::defaultURL(fileSystem), fileSystem);
    ServerConfig server{file.standing, std::nullopt, {}};
    if (file.usable()) server.config = OvraMacConfig::decode(file.bytes);
    if (server.config) server.url = address(server.config->url);
    return server;
}

std::optional<ConfigWriter::Problem> ServerConfig::addressProblem(std::string_view url) {
    const auto typed = ConfigWriter::cleaned(url, {});
    if (auto problem = ConfigWriter::checkAddress(typed.url)) return problem;
    if (!address(typed.url).isValid()) return ConfigWriter::Problem::addressBadCharacters;
    return std::nullopt;
}

std::optional<ConfigWriter::Problem> ServerConfig::save(std::string_view url, std::string_view key,
                                                        FileSystem& fileSystem) {
    const auto typed = ConfigWriter::cleaned(url, key);
    if (auto problem = ConfigWriter::check(typed)) return problem;
    // The loop reads the address the way Qt does: an address Qt refuses would never connect.
    if (!address(typed.url).isValid()) return ConfigWriter::Problem::addressBadCharacters;
    return ConfigWriter::save(OvraMacConfig::defaultURL(fileSystem), typed.url, typed.key, fileSystem);
}

QUrl ServerConfig::address(const std::string& text) {
    return QUrl(QString::fromStdString(text), QUrl::StrictMode);
}

bool ServerConfig::isServerAddress(const QUrl& url) {
    const auto scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool ServerConfig::sendsKeyInClear(const QUrl& url) {
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0) return false;
    const auto host = url.host();
    return host.compare(u"localhost", Qt::CaseInsensitive) != 0 && !QHostAddress(host).isLoopback();
}

} // namespace ovramac
