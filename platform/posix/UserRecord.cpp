#include "ovramac/platform/posix/UserRecord.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ovramac {

std::optional<UserRecord> UserRecord::ofCurrentUser() {
    // Grown while the entry does not fit, up to a size no real entry needs.
    for (std::size_t size = 16384; size <= std::size_t{1} << 20; size *= 2) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) continue;
        if (error != 0 || !found) return std::nullopt;
        return UserRecord{found->pw_dir ? found->pw_dir : "", found->pw_shell ? found->pw_shell : ""};
    }
    return std::nullopt;
}

} // namespace ovramac
