#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovramac {

// The kernel's random source, for secrets such as the tokens followed launches hand their hooks.
struct SystemRandom {
    // `count` random bytes; fewer (none) only when the kernel would not give them.
    static std::vector<std::uint8_t> bytes(std::size_t count);
};

} // namespace ovramac
