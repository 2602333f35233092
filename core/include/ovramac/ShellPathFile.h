#pragma once

#include "ovramac/platform/FileSystem.h"

#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The folders of PATH in the user's login shell, as the running app last read them, kept in
// ~/.ovra/shell-path.json (a JSON array of strings): the command line lists the same ready tools
// from it without starting the user's shell and its start-up files.
struct ShellPathFile {
    static std::string defaultPath(const FileSystem& fileSystem);

    static std::optional<std::vector<std::string>> decode(std::string_view bytes);
    static std::string encode(const std::vector<std::string>& folders);

    // Empty when the file is missing, undecodable, or one that someone else could have changed.
    static std::vector<std::string> load(const FileSystem& fileSystem);
    static WriteResult save(FileSystem& fileSystem, const std::vector<std::string>& folders);
};

} // namespace ovramac
