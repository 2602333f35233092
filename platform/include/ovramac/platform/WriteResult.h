#pragma once

#include <string>

namespace ovramac {

// How a write ended: true, or false with the system's words for what went wrong.
struct WriteResult {
    bool written = false;
    std::string error;

    operator bool() const { return written; }
};

} // namespace ovramac
