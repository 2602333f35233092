#include "ovramac/app/AgentActivityWatch.h"

#include "ovramac/LocalAgentDetector.h"

#include <QtConcurrent/QtConcurrentRun>

namespace ovramac {

AgentActivityWatch::AgentActivityWatch(ProcessListing& listing, std::chrono::milliseconds closeInterval,
                                       std::chrono::milliseconds idleInterval, QObject* parent)
    : QObject(parent), m_listing(listing), m_closeInterval(closeInterval), m_idleInterval(idleInterval) {
    m_worker.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    // Seconds either way make no difference here, and coarse timers wake the computer less.
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AgentActivityWatch::look);
    connect(&m_pending, &QFutureWatcher<AgentActivity>::finished, this, &AgentActivityWatch::lookEnded);
}

AgentActivityWatch::~AgentActivityWatch() {
    m_pending.disconnect(this);
    m_worker.waitForDone();
}

void AgentActivityWatch::start() {
    m_started = true;
    look();
}

void AgentActivityWatch::lookSoon() {
    m_closeUntil = std::chrono::steady_clock::now() + afterLaunch;
    if (m_started) look();
}

void AgentActivityWatch::setWatchedClosely(bool closely) {
    if (m_watchedClosely == closely) return;
    m_watchedClosely = closely;
    // From the seldom pace to the close one at once; the other way at the next look.
    if (closely && m_started && !m_looking && m_timer.remainingTimeAsDuration() > m_closeInterval)
        m_timer.start(m_closeInterval);
}

void AgentActivityWatch::look() {
    if (m_looking) {
        m_again = true;
        return;
    }
    m_looking = true;
    m_timer.stop();
    auto& listing = m_listing;
    m_pending.setFuture(
        QtConcurrent::run(&m_worker, [&listing] { return LocalAgentDetector::detectActivity(listing); }));
}

void AgentActivityWatch::lookEnded() {
    m_looking = false;
    m_activity = m_pending.result();
    m_looked = true;
    emit looked();
    if (std::exchange(m_again, false)) {
        look();
        return;
    }
    scheduleNext();
}

bool AgentActivityWatch::closely() const {
    return m_watchedClosely || !m_activity.agents.empty() || std::chrono::steady_clock::now() < m_closeUntil;
}

void AgentActivityWatch::scheduleNext() {
    m_timer.start(closely() ? m_closeInterval : m_idleInterval);
}

} // namespace ovramac
