#pragma once

#include "ovramac/ConfigWriter.h"
#include "ovramac/OvraMacConfig.h"
#include "ovramac/PrivateFile.h"

#include <QUrl>
#include <optional>
#include <string>

namespace ovramac {

class FileSystem;

// ~/.ovra/config.json for the app and the command line: how the file stands and where the server is,
// and saving what the user typed with the checks its reader needs. Nothing above the core reads,
// checks or writes the file but through it.
struct ServerConfig {
    PrivateFile::Standing standing = PrivateFile::Standing::missing;
    // Absent when the file cannot be used or holds no config.
    std::optional<OvraMacConfig> config;
    // The config's address as every exchange reads it; empty without a config.
    QUrl url;

    // Where the file is, for this home.
    static std::string path(const FileSystem& fileSystem);
    static ServerConfig read(const FileSystem& fileSystem);
    // The saved address, as written; empty without a config.
    static std::string savedAddress(const FileSystem& fileSystem);
    // What is wrong with the typed address alone; nothing when it can be saved.
    static std::optional<ConfigWriter::Problem> addressProblem(std::string_view url);
    // Checks the typed address and key as the loop will read them, and saves them into the file;
    // the problem when nothing was written. The one path for the dialog and the command line.
    static std::optional<ConfigWriter::Problem> save(std::string_view url, std::string_view key,
                                                     FileSystem& fileSystem);
    // One sentence for the user.
    static std::string sentence(ConfigWriter::Problem problem);
    // Strict, so that an address Qt would have to repair is refused rather than guessed at.
    static QUrl address(const std::string& text);
    // An http or https address with a host.
    static bool isServerAddress(const QUrl& url);
    // Plain http to another machine sends the key where anyone on the way can read it.
    static bool sendsKeyInClear(const QUrl& url);
};

} // namespace ovramac
