/*
 * Reads, checks and saves the server address and key in the config file, leaving the file format
 * to OvraMacConfig and ConfigWriter. Checking and saving share one address test, built on the same
 * strict QUrl parsing that read uses for the loop.
 */
#include "ovramac/app/ServerConfig.h"

#include <QHostAddress>

namespace ovramac {

namespace {

// The loop reads the address the way Qt does.
bool readsAsAddress(std::string_view url) {
    return ServerConfig::address(std::string(url)).isValid();
}

} // namespace

std::string ServerConfig::path(const FileSystem& fileSystem) {
    return OvraMacConfig::defaultURL(fileSystem);
}

ServerConfig ServerConfig::read(const FileSystem& fileSystem) {
    auto reading = OvraMacConfig::read(path(fileSystem), fileSystem);
    ServerConfig server{reading.standing, std::move(reading.config), {}};
    // Without a config the url stays a default QUrl, which is invalid and so fails
    // isServerAddress.
    if (server.config) server.url = address(server.config->url);
    return server;
}

std::string ServerConfig::savedAddress(const FileSystem& fileSystem) {
    const auto saved = read(fileSystem);
    return saved.config ? saved.config->url : std::string();
}

std::optional<ConfigWriter::Problem> ServerConfig::addressProblem(std::string_view url) {
    return ConfigWriter::checkAddress(ConfigWriter::cleaned(url, {}).url, readsAsAddress);
}

std::optional<ConfigWriter::Problem> ServerConfig::save(std::string_view url, std::string_view key,
                                                        FileSystem& fileSystem) {
    return ConfigWriter::save(path(fileSystem), url, key, fileSystem, readsAsAddress);
}

std::string ServerConfig::sentence(ConfigWriter::Problem problem) {
    return std::string(ConfigWriter::sentence(problem));
}

QUrl ServerConfig::address(const std::string& text) {
    return QUrl(QString::fromStdString(text), QUrl::StrictMode);
}

bool ServerConfig::isServerAddress(const QUrl& url) {
    const auto scheme = url.scheme().toLower();
    // The host is tested too, since a URL can be valid without one.
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// True for http to anything but this computer. A host name other than localhost gives a null
// QHostAddress, which is not loopback, so it counts as in the clear.
bool ServerConfig::sendsKeyInClear(const QUrl& url) {
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0) return false;
    const auto host = url.host();
    return host.compare(u"localhost", Qt::CaseInsensitive) != 0 && !QHostAddress(host).isLoopback();
}

} // namespace ovramac
