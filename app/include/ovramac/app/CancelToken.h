#pragma once

#include "ovramac/app/LoopClock.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace ovramac {

// Cancellation shared by a task and whoever may stop it. Copies share one state. The task looks
// at it at fixed points; cancelling also cuts short what the task waits for right now.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // Runs `action` on cancellation (at once when already cancelled), unless `context` is gone by then.
    void onCancel(QObject* context, std::function<void()> action) const;

    // Waits `duration` on `clock`, or until cancelled, whichever comes first.
    QCoro::Task<> pauseFor(std::chrono::milliseconds duration,
                           const LoopClock& clock = LoopClock::real()) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ovramac
