#include "ovramac/platform/posix/PosixFileSystem.h"

#include "ovramac/platform/posix/FileDescriptorReader.h"
#include "ovramac/platform/posix/UserRecord.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ovramac {
namespace {

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// false with errno set when a write fails.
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

// Past a file-size limit the kernel would kill the whole app with SIGXFSZ; ignored, the write
// fails with EFBIG instead, and that is reported like any other failed write.
void ignoreFileSizeSignal() {
    static const bool ignored = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The path a write must replace: the file at the end of any chain of symbolic links, so that a
// linked file (dotfiles) keeps its link.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length <= 0) break;
        std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : directoryOf(path) + "/" + next;
    }
    return path;
}

// More than any file of the app's holds; a link to /dev/zero must not grow a read without end.
constexpr std::size_t readBound = 16 * 1024 * 1024;

// Opens `path` for reading only when it is a regular file (links followed): never blocks on a FIFO
// or a device put in the file's place. -1 with errno set otherwise.
int openRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Why a write may not replace `target`, the end of the links from `path`: only a regular file is
// replaced, and a file a link leads to that is missing only in a folder of the user's own.
std::optional<std::string> refusalToReplace(const std::string& path, const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
        return std::nullopt;
    }
    if (errno != ENOENT || target == path) return std::nullopt;
    struct stat folder {};
    if (::stat(directoryOf(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != ::geteuid())
        return path + " leads to a folder that is not yours";
    return std::nullopt;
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
    const int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a temp file beside the file `path` leads to, then renames it over that file. The temp
// file is gone afterwards whatever happened.
// The files written here are the user's alone; `mode`, where given, is set exactly (whatever the
// umask took away), before any byte is written.
template <class Write>
WriteResult replaceWith(const std::string& path, Write write, std::optional<mode_t> mode = std::nullopt) {
    ignoreFileSizeSignal();
    const auto target = followLinks(path);
    if (auto refusal = refusalToReplace(path, target)) return {false, std::move(*refusal)};
    std::string temporaryPath;
    const int fd = openTemporaryBeside(target, temporaryPath, mode.value_or(0600));
    if (fd < 0) return {false, errorText(errno)};
    int error = 0;
    if ((mode && ::fchmod(fd, *mode) != 0) || !write(fd) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporaryPath.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporaryPath.c_str());
        return {false, errorText(error)};
    }
    // The rename itself lives in the directory; sync it so the new file survives a crash too.
    syncDirectoryOf(target);
    return {true, {}};
}

} // namespace

std::string PosixFileSystem::homeDirectory() const {
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment) {
        home = fromEnvironment;
    } else if (auto user = UserRecord::ofCurrentUser()) {
        home = std::move(user->homeDirectory);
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
    const int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::string contents;
    const auto end = FileDescriptorReader::readToEnd(fd, contents, readBound);
    ::close(fd);
    if (end != FileDescriptorReader::End::reached) return std::nullopt;
    return contents;
}

bool PosixFileSystem::createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

WriteResult PosixFileSystem::replaceFileAtomically(const std::string& path, std::string_view bytes) {
    return replaceWith(path, [&](int fd) { return writeAll(fd, bytes); });
}

WriteResult PosixFileSystem::replaceFileAtomicallyWithMode(const std::string& path, std::string_view bytes,
                                                           std::filesystem::perms mode) {
    return replaceWith(
        path, [&](int fd) { return writeAll(fd, bytes); }, static_cast<mode_t>(mode));
}

bool PosixFileSystem::createDirectoriesWithMode(const std::string& path, std::filesystem::perms mode) {
    return createDirectories(path) && ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

WriteResult PosixFileSystem::removeFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {true, {}};
    // A folder is said to be one differently on Linux and macOS.
    if ((errno == EISDIR || errno == EPERM) && ::rmdir(path.c_str()) == 0) return {true, {}};
    const auto reason = errorText(errno);
    return {false, path + ": " + reason};
}

WriteResult PosixFileSystem::copyFileAtomically(const std::string& from, const std::string& to) {
    const int source = openRegularFile(from);
    if (source < 0)
        return {false,
                errno == EINVAL || errno == EISDIR ? from + " is not a regular file" : errorText(errno)};
    auto result = replaceWith(to, [&](int fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(source, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return got == 0;
            if (!writeAll(fd, std::string_view(buffer, static_cast<size_t>(got)))) return false;
        }
    });
    ::close(source);
    return result;
}

std::optional<bool> PosixFileSystem::changeableByOthers(const std::string& path) const {
    std::error_code error;
    const auto real = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    for (const std::string_view temporary : {"/tmp", "/var/tmp", "/dev/shm"}) {
        const auto text = real.string();
        if (text == temporary || (text.starts_with(temporary) && text[temporary.size()] == '/')) return true;
    }
    const auto user = ::getuid();
    const auto group = ::getgid();
    // The file and every folder above it: any of them another could replace or write into.
    for (auto at = real;; at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) != 0) return std::nullopt;
        if (status.st_uid != user && status.st_uid != 0) return true;
        if (status.st_mode & S_IWOTH) return true;
        // A group of the user's own (Debian gives each user one) is no one else.
        if ((status.st_mode & S_IWGRP) && status.st_gid != group) return true;
        if (at == at.root_path()) return false;
    }
}

std::optional<GuardedRead> PosixFileSystem::readGuarded(const std::string& path,
                                                        std::size_t maximumBytes) const {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the app.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    GuardedRead read;
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        read.notRegular = true;
        return read;
    }
    read.ownedByUser = info.st_uid == ::geteuid();
    read.writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    read.readableByOthers = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
    const auto end = FileDescriptorReader::readToEnd(fd, read.bytes, maximumBytes);
    ::close(fd);
    if (end == FileDescriptorReader::End::failed) return std::nullopt;
    if (end == FileDescriptorReader::End::tooLarge) {
        read.bytes.clear();
        read.tooLarge = true;
    }
    return read;
}

} // namespace ovramac
