#include "ovramac/ShellPathFile.h"

#include "ovramac/PrivateFile.h"

#include <nlohmann/json.hpp>

namespace ovramac {

std::string ShellPathFile::defaultPath(const FileSystem& fileSystem) {
    return fileSystem.homeDirectory() + "/.ovra/shell-path.json";
}

std::optional<std::vector<std::string>> ShellPathFile::decode(std::string_view bytes) {
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (!document.is_array()) return std::nullopt;
    std::vector<std::string> folders;
    for (const auto& folder : document) {
        if (!folder.is_string()) return std::nullopt;
        folders.push_back(folder.get<std::string>());
    }
    return folders;
}

std::string ShellPathFile::encode(const std::vector<std::string>& folders) {
    // A folder name need not be UTF-8; the replacement keeps the rest of the list.
    return nlohmann::json(folders).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> ShellPathFile::load(const FileSystem& fileSystem) {
    // It decides which folders are searched for tools: as for the projects, only a private file counts.
    const auto file = PrivateFile::read(defaultPath(fileSystem), fileSystem);
    if (!file.usable()) return {};
    return decode(file.bytes).value_or(std::vector<std::string>{});
}

WriteResult ShellPathFile::save(FileSystem& fileSystem, const std::vector<std::string>& folders) {
    const auto path = defaultPath(fileSystem);
    fileSystem.createDirectories(path.substr(0, path.rfind('/')));
    return fileSystem.replaceFileAtomically(path, encode(folders));
}

} // namespace ovramac
