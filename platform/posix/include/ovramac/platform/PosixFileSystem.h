/*
 * Declares POSIX file access behind the FileSystem interface, with const lookups and atomic
 * replacements that report success only as a bool.
 */
#pragma once

#include "ovramac/platform/FileSystem.h"

#include <sys/types.h>

namespace ovramac {

// The real file system, through POSIX calls.
class PosixFileSystem final : public FileSystem {
public:
    std::string homeDirectory() const override;
    bool exists(const std::string& path) const override;
    // Asks access(), which judges by the real user id; a folder with search permission passes too.
    bool isExecutable(const std::string& path) const override;
    std::optional<std::string> resolvedPath(const std::string& path) const override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool createDirectories(const std::string& path) override;
    bool replaceFileAtomically(const std::string& path, std::string_view bytes) override;
    bool replaceFileAtomicallyWithMode(const std::string& path, std::string_view bytes,
                                       std::filesystem::perms mode) override;
    // The mode goes on the last folder alone, even one that already existed; parents created on
    // the way keep their default permissions.
    bool createDirectoriesWithMode(const std::string& path, std::filesystem::perms mode) override;

private:
    static bool replace(const std::string& path, std::string_view bytes, std::optional<mode_t> mode);
};

} // namespace ovramac
