#include "ovramac/platform/posix/SystemRandom.h"

#include <algorithm>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

namespace ovramac {

std::vector<std::uint8_t> SystemRandom::bytes(std::size_t count) {
    // getentropy is on both Linux and macOS, and gives at most 256 bytes a call.
    constexpr std::size_t callLimit = 256;
    std::vector<std::uint8_t> random(count);
    for (std::size_t filled = 0; filled < count;) {
        const auto part = std::min(callLimit, count - filled);
        if (::getentropy(random.data() + filled, part) != 0) return {};
        filled += part;
    }
    return random;
}

} // namespace ovramac
