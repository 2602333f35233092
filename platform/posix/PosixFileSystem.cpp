#include "ovramac/platform/PosixFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ovramac {
namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    for (char& c : suffix)
        c = digits[generator() % 16];
    return suffix;
}

// Opens a fresh file beside `path` that nobody else can have opened yet.
int openTemporaryBeside(const std::string& path, std::string& temporaryPath, mode_t mode) {
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporaryPath = directory + "." + base + "." + randomSuffix() + ".tmp";
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void syncDirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string PosixFileSystem::homeDirectory() const {
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment) {
        home = fromEnvironment;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir) {
            home = found->pw_dir;
        }
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

bool PosixFileSystem::exists(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool PosixFileSystem::isExecutable(const std::string& path) const {
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> PosixFileSystem::resolvedPath(const std::string& path) const {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::optional<std::string> PosixFileSystem::readFile(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return contents;
}

bool PosixFileSystem::createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

bool PosixFileSystem::replaceFileAtomically(const std::string& path, std::string_view bytes) {
    return replace(path, bytes, std::nullopt);
}

bool PosixFileSystem::replaceFileAtomicallyWithMode(const std::string& path, std::string_view bytes,
                                                    std::filesystem::perms mode) {
    return replace(path, bytes, static_cast<mode_t>(mode));
}

bool PosixFileSystem::createDirectoriesWithMode(const std::string& path, std::filesystem::perms mode) {
    return createDirectories(path) && ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool PosixFileSystem::replace(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
    std::string temporaryPath;
    // Created with no more than `mode` allows, so a secret is never readable by others, not even
    // for a moment; fchmod then sets the bits exactly, whatever the umask took away.
    const int fd = openTemporaryBeside(path, temporaryPath, mode.value_or(0666));
    if (fd < 0) return false;
    const bool written = (!mode || ::fchmod(fd, *mode) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        return false;
    }
    // The rename itself lives in the directory; sync it so the new file survives a crash too.
    syncDirectoryOf(path);
    return true;
}

} // namespace ovramac
