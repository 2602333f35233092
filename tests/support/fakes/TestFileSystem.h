/*
 * Passes paths unchanged to a PosixFileSystem, so reads and writes reach the real places they
 * name; only the reported home directory differs. Before a file is replaced, copied or removed, or
 * a directory is made with a mode, a hook set by the test may refuse, and the call then fails
 * without reaching the disk. A second hook can take over the answer on whether others could change
 * a path.
 */
#pragma once

#include "ovramac/platform/posix/PosixFileSystem.h"

#include <functional>
#include <string>

namespace ovramac::testing {

// The real file system with the home directory moved to a test folder, and writes that can be
// made to fail for chosen paths.
class TestFileSystem final : public FileSystem {
public:
    explicit TestFileSystem(std::string home) : m_home(std::move(home)) {}

    // Asked anew at each guarded call, so a test can change its answer between writes. It must
    // stay callable: the writers call it without a check, and an empty std::function throws
    // std::bad_function_call.
    std::function<bool(const std::string& path)> failWrite = [](const std::string&) { return false; };
    // Whether others could change what a path leads to, where the test says; else as the system says.
    std::function<std::optional<bool>(const std::string& path)> changeable;

    // Paths outside this folder are not redirected, so a test stays within it only by building its
    // paths from here.
    std::string homeDirectory() const override { return m_home; }
    bool exists(const std::string& path) const override { return m_real.exists(path); }
    bool isExecutable(const std::string& path) const override { return m_real.isExecutable(path); }
    std::optional<std::string> resolvedPath(const std::string& path) const override {
        return m_real.resolvedPath(path);
    }
    std::optional<std::string> readFile(const std::string& path) const override {
        return m_real.readFile(path);
    }
    std::optional<GuardedRead> readGuarded(const std::string& path, std::size_t maximumBytes) const override {
        return m_real.readGuarded(path, maximumBytes);
    }
    // Does not ask failWrite, so folders can still be made under a path whose writes are refused.
    bool createDirectories(const std::string& path) override { return m_real.createDirectories(path); }
    std::optional<bool> changeableByOthers(const std::string& path) const override {
        // Once set, the hook answers for every path, and a nullopt from it goes to the caller as
        // it is.
        if (changeable) return changeable(path);
        return m_real.changeableByOthers(path);
    }
    WriteResult replaceFileAtomically(const std::string& path, std::string_view bytes) override {
        // Refusing before the real call leaves an existing file with its old content.
        if (failWrite(path)) return {false, "refused by the test"};
        return m_real.replaceFileAtomically(path, bytes);
    }
    WriteResult copyFileAtomically(const std::string& from, const std::string& to) override {
        // Only the target is asked about; refusing the source path does not stop a copy from it.
        if (failWrite(to)) return {false, "refused by the test"};
        return m_real.copyFileAtomically(from, to);
    }
    WriteResult replaceFileAtomicallyWithMode(const std::string& path, std::string_view bytes,
                                              std::filesystem::perms mode) override {
        if (failWrite(path)) return {false, "refused by the test"};
        return m_real.replaceFileAtomicallyWithMode(path, bytes, mode);
    }
    WriteResult removeFile(const std::string& path) override {
        if (failWrite(path)) return {false, "refused by the test"};
        return m_real.removeFile(path);
    }
    bool createDirectoriesWithMode(const std::string& path, std::filesystem::perms mode) override {
        // The order matters: a refusal short-circuits, so no directory is made. The bool result
        // has no room for the refusal text the other writers give.
        return !failWrite(path) && m_real.createDirectoriesWithMode(path, mode);
    }

private:
    std::string m_home;
    PosixFileSystem m_real;
};

} // namespace ovramac::testing
