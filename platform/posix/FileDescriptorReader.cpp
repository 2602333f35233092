/*
 * Drains a descriptor in chunks of up to 64 KiB and tells a clean end from a failure or an
 * exceeded limit.
 */
#include "ovramac/platform/posix/FileDescriptorReader.h"

#include <cerrno>
#include <unistd.h>

namespace ovramac {

FileDescriptorReader::End FileDescriptorReader::readToEnd(int fd, std::string& bytes,
                                                          std::size_t maximumBytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return End::failed;
        }
        if (got == 0) return End::reached;
        // Bytes already present count too: with 8 held and a limit of 10, reading 2 fits, reading
        // 3 stops with the 8 kept.
        if (bytes.size() + static_cast<std::size_t>(got) > maximumBytes) return End::tooLarge;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace ovramac
