#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace ovramac {

// Reading what is left in an open file descriptor, the one read loop of the POSIX platform.
struct FileDescriptorReader {
    enum class End { reached, failed, tooLarge };

    // Appends to `bytes` up to the end, retrying a read that a signal interrupted. Stops at a
    // read that fails, or before `bytes` would grow past `maximumBytes`.
    static End readToEnd(int fd, std::string& bytes,
                         std::size_t maximumBytes = std::numeric_limits<std::size_t>::max());
};

} // namespace ovramac
