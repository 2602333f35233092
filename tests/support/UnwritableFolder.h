#pragma once

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac::testing {

// A folder nothing can be written into while this lives: read-only, and immutable as well where
// the test runs as root, for whom modes do not count. `holds()` says whether it worked; a test
// that needs it skips otherwise.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::string path) : m_path(std::move(path)) {
        std::filesystem::create_directories(m_path);
        ::chmod(m_path.c_str(), 0500);
        if (::geteuid() == 0) setImmutable(true);
        const auto probe = m_path + "/.probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        m_holds = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~UnwritableFolder() {
        if (::geteuid() == 0) setImmutable(false);
        ::chmod(m_path.c_str(), 0700);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool holds() const { return m_holds; }

private:
    void setImmutable(bool on) const {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    std::string m_path;
    bool m_holds = false;
};

} // namespace ovramac::testing
