#pragma once

#include <chrono>

class QTimer;

namespace ovramac {

// Starts the timers the server link waits on: the pauses between passes and the bound on each
// exchange, and tells the time that budgets are counted in. Tests give their own, to end a wait
// when an event says so rather than after the real duration, and to let time pass at once.
class LoopClock {
public:
    virtual ~LoopClock() = default;

    // Starts `timer` to fire once, `duration` from now.
    virtual void start(QTimer& timer, std::chrono::milliseconds duration) const = 0;
    // Now, on a clock that only goes forward.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }

    // Real timers, to the millisecond: a coarse one may fire up to 5 % early.
    static const LoopClock& real();
};

} // namespace ovramac
