#pragma once

#include "ovramac/app/LoopClock.h"

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

namespace ovramac::testing {

// Real timers that note every wait asked for, and can hold a wait back (never fire it unless
// cancelled) or end the waits of a given length at once.
class TestLoopClock final : public LoopClock {
public:
    void start(QTimer& timer, std::chrono::milliseconds duration) const override {
        durations.push_back(duration);
        started.emplace_back(&timer, duration);
        if (holdIf && holdIf(duration)) {
            holdIf = nullptr;
            // Running, or an await on it would not wait at all.
            LoopClock::real().start(timer, std::chrono::hours(24));
            return;
        }
        LoopClock::real().start(timer, duration);
    }

    // Fires every running wait of this length now.
    void expire(std::chrono::milliseconds duration) const {
        for (const auto& [timer, length] : started)
            if (timer && length == duration) timer->start(0);
    }

    // Now, moved on by every `pass`.
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::now() + m_passed;
    }
    // Lets `duration` pass at once for whoever tells the time by this clock.
    void pass(std::chrono::milliseconds duration) const { m_passed += duration; }

    // The first wait this says yes to does not end unless cancelled.
    mutable std::function<bool(std::chrono::milliseconds)> holdIf;
    mutable std::vector<std::chrono::milliseconds> durations;

private:
    mutable std::chrono::milliseconds m_passed{0};
    mutable std::vector<std::pair<QPointer<QTimer>, std::chrono::milliseconds>> started;
};

} // namespace ovramac::testing
