#pragma once

#include <string>

namespace ovramac {

// How starting a child ended: true, or false with the system's words for why it did not start.
struct StartResult {
    bool started = false;
    std::string error;

    operator bool() const { return started; }
};

} // namespace ovramac
