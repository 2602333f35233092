#pragma once

#include <chrono>

class QTimer;

namespace ovramac {

// Starts the timers the server link waits on: the pauses between passes and the bound on each
// exchange. Tests give their own, to end a wait when an event says so rather than after the
// real duration.
class LoopClock {
public:
    virtual ~LoopClock() = default;

    // Starts `timer` to fire once, `duration` from now.
    virtual void start(QTimer& timer, std::chrono::milliseconds duration) const = 0;

    // Real timers, to the millisecond: a coarse one may fire up to 5 % early.
    static const LoopClock& real();
};

} // namespace ovramac
