#include "ovramac/OvraMacConfig.h"

#include "ovramac/PrivateFile.h"
#include "ovramac/platform/FileSystem.h"

#include <nlohmann/json.hpp>

namespace ovramac {

std::string OvraMacConfig::defaultURL(const FileSystem& fileSystem) {
    return fileSystem.homeDirectory() + "/.ovra/config.json";
}

std::optional<OvraMacConfig> OvraMacConfig::load(const std::string& path, const FileSystem& fileSystem) {
    return read(path, fileSystem).config;
}

OvraMacConfig::Reading OvraMacConfig::read(const std::string& path, const FileSystem& fileSystem) {
    const auto file = PrivateFile::read(path, fileSystem);
    return {file.standing, file.usable() ? decode(file.bytes) : std::nullopt};
}

std::optional<OvraMacConfig> OvraMacConfig::decode(std::string_view bytes) {
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto url = document.find("url");
    const auto key = document.find("key");
    // Both members must be strings, but their contents are not checked: empty ones are accepted
    // here.
    if (url == document.end() || key == document.end() || !url->is_string() || !key->is_string())
        return std::nullopt;
    return OvraMacConfig{url->get<std::string>(), key->get<std::string>()};
}

} // namespace ovramac
