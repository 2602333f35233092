#pragma once

#include "ovramac/ConfigWriter.h"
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
    // Checks the typed address and key as the loop will read them, and saves them into
    // ~/.ovra/config.json (ConfigWriter::save); the problem when nothing was written. The one
    // path for the dialog and the command line.
    // What is wrong with the typed address alone; nothing when it can be saved.
    static std::optional<ConfigWriter::Problem> addressProblem(std::string_view url);
    static std::optional<ConfigWriter::Problem> save(std::string_view url, std::string_view key,
                                                     FileSystem& fileSystem);
    // Strict, so that an address Qt would have to repair is refused rather than guessed at.
    static QUrl address(const std::string& text);
    // An http or https address with a host.
    static bool isServerAddress(const QUrl& url);
    // Plain http to another machine sends the key where anyone on the way can read it.
    static bool sendsKeyInClear(const QUrl& url);
};

} // namespace ovramac
