#pragma once

#include <string>

namespace ovramac {

// How starting a child ended: true, or false with the system's words for why it did not start.
struct StartResult {
    bool started = false;
    std::string error;
    // The program, or the interpreter its first line names, is not there: a missing program is
    // said as such, never in the system's words.
    bool programMissing = false;

    operator bool() const { return started; }
};

} // namespace ovramac
