#pragma once

#include "ovramac/platform/mac/SleepGuard.h"
#include "ovramac/platform/KeepAwakeHolder.h"

#include <QObject>
#include <QTimer>

namespace ovramac {

// Keeps the computer awake with a keep-awake child (caffeinate on macOS) through the sleep guard,
// and notices soon after that child ends on its own. Main thread only.
class ChildKeepAwakeHolder final : public QObject, public KeepAwakeHolder {
    Q_OBJECT
public:
    ChildKeepAwakeHolder(ProcessRunner& processes, KeepAwakeProgram program, QObject* parent = nullptr);

    void hold() override;
    void release() override;
    bool isHeld() override;
    // The keep-awake program could not be started when last asked for.
    bool isUnavailable() override { return m_unavailable; }
    void setOnChange(std::function<void()> changed) override;

private:
    void check();

    SleepGuard m_guard;
    // Children give no notice of their end here: they are looked at this often while held.
    QTimer m_watch;
    std::function<void()> m_changed;
    bool m_unavailable = false;
};

} // namespace ovramac
