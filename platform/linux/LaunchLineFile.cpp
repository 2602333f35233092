#include "ovramac/platform/linux/LaunchLineFile.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/posix/UserRecord.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ovramac {
namespace {

// A real folder (not a link), owned by this user, that no one else may enter.
bool isPrivateFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

// `path`, made with mode 0700 when missing, when it is private afterwards.
bool privateFolderAt(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (isPrivateFolder(path)) return true;
    if (error) *error = path + " is not the user's alone";
    return false;
}

} // namespace

std::optional<std::string> LaunchLineFile::folder(std::string* error) {
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && fromEnvironment[0] == '/')
        home = fromEnvironment;
    else if (const auto user = UserRecord::ofCurrentUser())
        home = user->homeDirectory;
    return folderIn("/tmp", home, error);
}

std::optional<std::string> LaunchLineFile::folderIn(const std::string& temporary, const std::string& home,
                                                    std::string* error) {
    if (const char* session = std::getenv("XDG_RUNTIME_DIR");
        session && session[0] == '/' && isPrivateFolder(session)) {
        const auto own = std::string(session) + "/ovramac-lines";
        if (privateFolderAt(own, error)) return own;
    }
    const auto shared = temporary + "/ovramac-" + std::to_string(::getuid());
    if (privateFolderAt(shared, error)) return shared;
    // Another user can make that name first, in a folder anyone may write: the app's own folder
    // serves instead, as it does for the instance's socket.
    if (home.empty() || home[0] != '/') return std::nullopt;
    const auto ovra = home + "/.ovra";
    if (::mkdir(ovra.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    const auto run = ovra + "/run";
    if (privateFolderAt(run, error)) return run;
    return std::nullopt;
}

LaunchLineFile::Written LaunchLineFile::write(std::string_view line) {
    std::string error;
    const auto into = folder(&error);
    if (!into) return {{}, error};
    std::string name = *into + "/line-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemp creates the file with mode 0600, failing when the name exists already.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return {{}, std::strerror(errno)};
    const std::string path(buffer.data());
    std::size_t written = 0;
    while (written < line.size()) {
        const auto n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(path.c_str());
            return {{}, reason};
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(path.c_str());
        return {{}, reason};
    }
    return {path, {}};
}

std::string LaunchLineFile::reading(const std::string& path) {
    // The "x" keeps the line's own trailing line breaks, which $(...) would drop. Programs by their
    // paths: an interactive shell would expand the user's aliases of cat or rm.
    const auto quoted = shellQuoted(path);
    return "ovramac_line=$(/bin/cat -- " + quoted + "; printf x); /bin/rm -f -- " + quoted +
           "; ovramac_line=${ovramac_line%x}";
}

std::string LaunchLineFile::readingLine(const std::string& path) {
    return reading(path) + "; " + std::string(runningWhatWasRead);
}

} // namespace ovramac
