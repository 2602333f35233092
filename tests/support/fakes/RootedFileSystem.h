/*
 * Puts a root folder in front of each path it is given and hands the result to a PosixFileSystem,
 * so code that names absolute paths works inside a test's own directory. A resolved path has the
 * root cut off again, so callers go on seeing paths that start at the pretend "/". Existence and
 * executable checks also leave a line in a shared list, in call order.
 */
#pragma once

#include "ovramac/platform/posix/PosixFileSystem.h"

#include <string>
#include <vector>

namespace ovramac::testing {

// The real file system seen through a folder that stands for "/", so that /usr/local/bin or
// /Applications can be real directories with real permission bits and links in a test.
// Records every probe; the home directory is /home/me.
class RootedFileSystem final : public FileSystem {
public:
    // The root is joined by plain concatenation, so give it without a trailing slash and give
    // paths with a leading one: "/tmp/r" and "/usr/bin" make "/tmp/r/usr/bin".
    explicit RootedFileSystem(std::string root) : m_root(std::move(root)) {}

    // Entries hold the path as the caller gave it, without the root, as in "exists /usr/bin/tmux".
    // Mutable because the checks that append to it are const.
    mutable std::vector<std::string> probes;

    // This too is a path below the root: its files lie in m_root + "/home/me", and nothing here
    // creates that folder.
    std::string homeDirectory() const override { return "/home/me"; }
    bool exists(const std::string& path) const override {
        probes.push_back("exists " + path);
        return m_real.exists(m_root + path);
    }
    bool isExecutable(const std::string& path) const override {
        probes.push_back("executable " + path);
        return m_real.isExecutable(m_root + path);
    }
    std::optional<std::string> resolvedPath(const std::string& path) const override {
        const auto resolved = m_real.resolvedPath(m_root + path);
        // A result that does not begin with the text of m_root has no name below the pretend "/",
        // so it counts as unresolved. The root must therefore be spelled the way resolved paths
        // spell it.
        if (!resolved || !resolved->starts_with(m_root)) return std::nullopt;
        // With the root "/tmp/r", "/tmp/r/opt/tool" becomes "/opt/tool", which can be passed back
        // in without gaining the root twice.
        return resolved->substr(m_root.size());
    }
    std::optional<std::string> readFile(const std::string& path) const override {
        return m_real.readFile(m_root + path);
    }
    std::optional<GuardedRead> readGuarded(const std::string& path, std::size_t maximumBytes) const override {
        return m_real.readGuarded(m_root + path, maximumBytes);
    }
    bool createDirectories(const std::string& path) override {
        return m_real.createDirectories(m_root + path);
    }
    WriteResult replaceFileAtomically(const std::string& path, std::string_view bytes) override {
        return m_real.replaceFileAtomically(m_root + path, bytes);
    }
    WriteResult replaceFileAtomicallyWithMode(const std::string& path, std::string_view bytes,
                                              std::filesystem::perms mode) override {
        return m_real.replaceFileAtomicallyWithMode(m_root + path, bytes, mode);
    }
    WriteResult removeFile(const std::string& path) override { return m_real.removeFile(m_root + path); }
    bool createDirectoriesWithMode(const std::string& path, std::filesystem::perms mode) override {
        return m_real.createDirectoriesWithMode(m_root + path, mode);
    }
    // Both ends get the root, so source and target are named in the same pretend tree.
    WriteResult copyFileAtomically(const std::string& from, const std::string& to) override {
        return m_real.copyFileAtomically(m_root + from, m_root + to);
    }

private:
    std::string m_root;
    PosixFileSystem m_real;
};

} // namespace ovramac::testing
