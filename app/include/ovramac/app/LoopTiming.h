#pragma once

#include <algorithm>
#include <chrono>

namespace ovramac {

// How long the server link and the look at the processes wait. The defaults are the product's;
// tests shorten them.
struct LoopTiming {
    std::chrono::milliseconds afterPoll{2000};       // pause after every pass that had a config
    std::chrono::milliseconds withoutConfig{10000};  // pause while there is no usable config file
    std::chrono::milliseconds requestTimeout{25000}; // bound on a whole HTTP exchange
    // How much longer than the longest wait the loop may go without starting a pass or an
    // exchange before it is taken for stopped and started again.
    std::chrono::milliseconds stallMargin{5000};
    // Between looks at the processes while agents run, something shows them or a hold depends on
    // them, and otherwise: never more often than the server loop looked while it did it each pass.
    std::chrono::milliseconds closeLooks{2000};
    std::chrono::milliseconds idleLooks{30000};

    // The longest the loop may go without starting a pass or an exchange when it is working.
    std::chrono::milliseconds stallBound() const {
        return requestTimeout + std::max(afterPoll, withoutConfig) + stallMargin;
    }
};

} // namespace ovramac
