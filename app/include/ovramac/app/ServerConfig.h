#pragma once

#include "ovramac/OvraMacConfig.h"
#include "ovramac/PrivateFile.h"

#include <QUrl>
#include <optional>
#include <string>

namespace ovramac {

class FileSystem;

// ~/.ovra/config.json as the app reads it: how the file stands, and where the server is.
struct ServerConfig {
    PrivateFile::Standing standing = PrivateFile::Standing::missing;
    // Absent when the file cannot be used or holds no config.
    std::optional<OvraMacConfig> config;
    // The config's address as every exchange reads it; empty without a config.
    QUrl url;

    static ServerConfig read(const FileSystem& fileSystem);
    // Strict, so that an address Qt would have to repair is refused rather than guessed at.
    static QUrl address(const std::string& text);
    // An http or https address with a host.
    static bool isServerAddress(const QUrl& url);
    // Plain http to another machine sends the key where anyone on the way can read it.
    static bool sendsKeyInClear(const QUrl& url);
};

} // namespace ovramac
