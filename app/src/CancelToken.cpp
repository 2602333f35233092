#include "ovramac/app/CancelToken.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace ovramac {
namespace {

// Resumes the waiting coroutine once: when the timer fires, or at once, from inside cancel(),
// when the token is cancelled. A cancelled loop so runs to its end before cancel() returns,
// rather than at some later turn of the event loop that may never come.
class TimerOrCancel {
public:
    TimerOrCancel(QTimer& timer, const CancelToken& cancel) : m_timer(timer), m_cancel(cancel) {}

    bool await_ready() const noexcept { return m_cancel.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_waiting = waiting;
        m_context = std::make_unique<QObject>();
        QObject::connect(&m_timer, &QTimer::timeout, m_context.get(), [this] { resume(); });
        m_cancel.onCancel(m_context.get(), [this] { resume(); });
    }
    void await_resume() const noexcept {}

private:
    void resume() {
        if (!m_waiting) return;
        m_context.reset();
        std::exchange(m_waiting, nullptr).resume();
    }

    QTimer& m_timer;
    const CancelToken& m_cancel;
    std::unique_ptr<QObject> m_context;
    std::coroutine_handle<> m_waiting;
};

} // namespace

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
    clock.start(timer, duration);
    co_await TimerOrCancel(timer, *this);
}

} // namespace ovramac
