#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

// The file-system facilities the core needs, behind a seam so tests can use a fake or a temp dir.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The current user's home directory, without a trailing separator.
    virtual std::string homeDirectory() const = 0;
    // True for any existing entry, file or directory (links followed).
    virtual bool exists(const std::string& path) const = 0;
    // True when the path exists (links followed) and the current user may execute it.
    virtual bool isExecutable(const std::string& path) const = 0;
    // The absolute path with every symbolic link resolved, or nothing when it does not exist.
    virtual std::optional<std::string> resolvedPath(const std::string& path) const = 0;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<std::string> readFile(const std::string& path) const = 0;
    // Creates the directory and any missing parents. True when it exists afterwards.
    virtual bool createDirectories(const std::string& path) = 0;
    // Writes `bytes` so that readers see either the old file or the complete new one.
    virtual bool replaceFileAtomically(const std::string& path, std::string_view bytes) = 0;

    // For files that hold secrets: as above, with the new file carrying exactly the permission
    // bits `mode` from its creation on. A file system that cannot set them writes nothing.
    virtual bool replaceFileAtomicallyWithMode(const std::string& /*path*/, std::string_view /*bytes*/,
                                               std::filesystem::perms /*mode*/) {
        return false;
    }
    // As createDirectories, and the last directory then has exactly the permission bits `mode`.
    virtual bool createDirectoriesWithMode(const std::string& /*path*/, std::filesystem::perms /*mode*/) {
        return false;
    }
};

} // namespace ovramac
