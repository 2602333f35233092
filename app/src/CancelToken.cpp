#include "ovramac/app/CancelToken.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace ovramac {

struct CancelToken::State {
    bool cancelled = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> actions;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    if (m_state->cancelled) return;
    m_state->cancelled = true;
    // An action may cancel other tokens or register nothing more here; run a private copy.
    const auto actions = std::exchange(m_state->actions, {});
    for (const auto& [context, action] : actions)
        if (context) action();
}

bool CancelToken::isCancelled() const {
    return m_state->cancelled;
}

void CancelToken::onCancel(QObject* context, std::function<void()> action) const {
    if (m_state->cancelled) {
        action();
        return;
    }
    // A long-lived token sees many short waits; forget those whose objects are gone.
    std::erase_if(m_state->actions, [](const auto& entry) { return entry.first.isNull(); });
    m_state->actions.emplace_back(context, std::move(action));
}

QCoro::Task<> CancelToken::pauseFor(std::chrono::milliseconds duration, const LoopClock& clock) const {
    if (isCancelled()) co_return;
    QTimer timer;
    // Firing the timer now, rather than stopping it, is what resumes the waiting task.
    onCancel(&timer, [&timer] {
        timer.setSingleShot(true);
        timer.start(0);
    });
    clock.start(timer, duration);
    co_await timer;
}

} // namespace ovramac
