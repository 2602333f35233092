#pragma once

#include "ovramac/AgentActivity.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <chrono>

namespace ovramac {

class ProcessListing;

// The app's own look at the running processes: which agents run and where, on a timer of its own,
// whatever the server loop is doing. Each look runs on a thread of its own; its result comes back
// on the main thread. Closely (every two seconds) while agents run, something that shows them is
// open or a hold depends on them, and for a while after a launch; otherwise seldom. Main thread only.
class AgentActivityWatch final : public QObject {
    Q_OBJECT
public:
    // An agent takes a moment to start after its terminal opens: looked at closely this long.
    static constexpr std::chrono::milliseconds afterLaunch{30000};

    // Every `closeInterval` while watched closely, every `idleInterval` otherwise.
    AgentActivityWatch(ProcessListing& listing, std::chrono::milliseconds closeInterval,
                       std::chrono::milliseconds idleInterval, QObject* parent = nullptr);
    // Waits for the look under way: its thread reads the listing this object was given.
    ~AgentActivityWatch() override;

    // The first look, at once, and the timer from then on.
    void start();
    // Looks again at once (after the look under way, if any), then closely for a while.
    void lookSoon();
    // Something shown or held wants the close pace (or no longer does).
    void setWatchedClosely(bool closely);

    // The latest look; empty before the first has ended.
    const AgentActivity& activity() const { return m_activity; }
    bool hasLooked() const { return m_looked; }

signals:
    // A look has ended, whatever it found.
    void looked();

private:
    void look();
    void lookEnded();
    void scheduleNext();
    bool closely() const;

    ProcessListing& m_listing;
    const std::chrono::milliseconds m_closeInterval;
    const std::chrono::milliseconds m_idleInterval;
    AgentActivity m_activity;
    bool m_looked = false;
    bool m_started = false;
    bool m_watchedClosely = false;
    bool m_looking = false;
    // A look was asked for while one was under way.
    bool m_again = false;
    std::chrono::steady_clock::time_point m_closeUntil{};
    QTimer m_timer;
    QThreadPool m_worker;
    QFutureWatcher<AgentActivity> m_pending;
};

} // namespace ovramac
