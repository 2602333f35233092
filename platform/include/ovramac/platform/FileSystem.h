#pragma once

#include "ovramac/platform/WriteResult.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

// A file read together with who may read and change it, as the opened file itself says.
struct GuardedRead {
    std::string bytes; // empty when the file is larger than asked for
    bool tooLarge = false;
    bool ownedByUser = false;
    bool writableByOthers = false; // group or others may write
    bool readableByOthers = false; // group or others may read
    // There, but a FIFO, a device or a folder (links followed): nothing was read from it.
    bool notRegular = false;
};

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
    // The whole file, or nothing when it cannot be read, is larger than any file of the app's, or
    // is not a regular file (links followed): a FIFO or a device is never read.
    virtual std::optional<std::string> readFile(const std::string& path) const = 0;
    // At most `maximumBytes` of the file (links followed), or nothing when it cannot be opened.
    // What stands there and is no regular file is never read, only said to be there.
    virtual std::optional<GuardedRead> readGuarded(const std::string& path,
                                                   std::size_t maximumBytes) const = 0;
    // Creates the directory and any missing parents. True when it exists afterwards.
    virtual bool createDirectories(const std::string& path) = 0;
    // Writes `bytes` so that readers see either the old file or the complete new one, readable
    // by the user only. A symbolic link stays: the file it leads to is replaced, in its folder.
    // Only a regular file is replaced, and through a link a missing one only in a folder of the
    // user's own; the error then names `path`.
    virtual WriteResult replaceFileAtomically(const std::string& path, std::string_view bytes) = 0;
    // The same with the bytes of the file at `from`, read piece by piece whatever its size.
    virtual WriteResult copyFileAtomically(const std::string& from, const std::string& to) = 0;

    // As above, with the new file carrying exactly the permission
    // bits `mode` from its creation on. A file system that cannot set them writes nothing.
    virtual WriteResult replaceFileAtomicallyWithMode(const std::string& path, std::string_view /*bytes*/,
                                                      std::filesystem::perms /*mode*/) {
        return {false, path + " cannot be written with chosen permissions here"};
    }
    // As createDirectories, and the last directory then has exactly the permission bits `mode`.
    virtual bool createDirectoriesWithMode(const std::string& /*path*/, std::filesystem::perms /*mode*/) {
        return false;
    }
    // Whether someone other than the user (and root) could change what `path` leads to: it, or a
    // folder above it, belongs to another user or is writable by others, or it lies in a folder
    // for temporary files (/tmp, /var/tmp, /dev/shm), which anyone can write and boot clears.
    // Nothing where it cannot tell.
    virtual std::optional<bool> changeableByOthers(const std::string& /*path*/) const { return std::nullopt; }
    // Removes the entry at `path` itself (a link, not what it leads to; a folder only when empty).
    // True when nothing is there afterwards, also when nothing was.
    virtual WriteResult removeFile(const std::string& path) {
        return {false, path + " cannot be removed here"};
    }
};

} // namespace ovramac
