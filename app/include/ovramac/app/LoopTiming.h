#pragma once

#include <chrono>

namespace ovramac {

// How long the server link waits. The defaults are the product's; tests shorten them.
struct LoopTiming {
    std::chrono::milliseconds afterPoll{2000};       // pause after every pass that had a config
    std::chrono::milliseconds withoutConfig{10000};  // pause while there is no usable config file
    std::chrono::milliseconds requestTimeout{25000}; // bound on a whole HTTP exchange
};

} // namespace ovramac
