/*
 * Implements the FileSystem interface over POSIX calls and adds no fields of its own; queries are
 * const, and each change reports its outcome through the return value.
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
    bool isExecutable(const std::string& path) const override;
    std::optional<std::string> resolvedPath(const std::string& path) const override;
    std::optional<std::string> readFile(const std::string& path) const override;
    // Three outcomes: testing the optional itself only asks whether there is an answer, so look
    // inside it before taking it as a yes.
    std::optional<bool> changeableByOthers(const std::string& path) const override;
    std::optional<GuardedRead> readGuarded(const std::string& path, std::size_t maximumBytes) const override;
    bool createDirectories(const std::string& path) override;
    // The view carries its own length, so `bytes` need not end in a zero byte.
    WriteResult replaceFileAtomically(const std::string& path, std::string_view bytes) override;
    WriteResult copyFileAtomically(const std::string& from, const std::string& to) override;
    // `perms` has the POSIX bit values: 0600 is owner_read | owner_write.
    WriteResult replaceFileAtomicallyWithMode(const std::string& path, std::string_view bytes,
                                              std::filesystem::perms mode) override;
    bool createDirectoriesWithMode(const std::string& path, std::filesystem::perms mode) override;
    WriteResult removeFile(const std::string& path) override;
};

} // namespace ovramac
