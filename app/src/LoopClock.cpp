/*
 * Provides the real clock for timed waits: one shared, stateless object that arms a timer to fire
 * once.
 */
#include "ovramac/app/LoopClock.h"

#include <QTimer>

namespace ovramac {
namespace {

class RealLoopClock final : public LoopClock {
public:
    void start(QTimer& timer, std::chrono::milliseconds duration) const override {
        timer.setSingleShot(true);
        // Qt's default coarse timers may be off by 5 percent.
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(duration);
    }
};

} // namespace

const LoopClock& LoopClock::real() {
    static const RealLoopClock clock;
    return clock;
}

} // namespace ovramac
