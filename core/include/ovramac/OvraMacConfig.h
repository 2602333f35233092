#pragma once

#include "ovramac/PrivateFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

class FileSystem;

// Where the Ovra server is and the key to present to it, as another program wrote them.
struct OvraMacConfig {
    std::string url;
    std::string key; // a credential: never shown, logged or written by the app

    // ~/.ovra/config.json; the home directory is asked for on every call.
    static std::string defaultURL(const FileSystem& fileSystem);
    // Absent when the file cannot be read, could have been changed by someone else, is larger
    // than any real one, or is not an object with string "url" and "key".
    static std::optional<OvraMacConfig> load(const std::string& path, const FileSystem& fileSystem);
    // How the file at `path` stands, and the config it holds when it is usable.
    struct Reading;
    static Reading read(const std::string& path, const FileSystem& fileSystem);
    // The same from the file's bytes.
    static std::optional<OvraMacConfig> decode(std::string_view bytes);

    bool operator==(const OvraMacConfig&) const = default;
};

struct OvraMacConfig::Reading {
    PrivateFile::Standing standing = PrivateFile::Standing::missing;
    std::optional<OvraMacConfig> config;
};

} // namespace ovramac
