#pragma once

#include "ovramac/platform/ChildProcess.h"
#include "ovramac/platform/KeepAwakeProgram.h"

#include <memory>
#include <mutex>

namespace ovramac {

class ProcessRunner;

// Keeps the computer awake by keeping one keep-awake child running. Safe to use from any thread.
class SleepGuard {
public:
    SleepGuard(ProcessRunner& processes, KeepAwakeProgram program);
    ~SleepGuard();
    SleepGuard(const SleepGuard&) = delete;
    SleepGuard& operator=(const SleepGuard&) = delete;

    // True while the child runs; a child that died on its own reads as inactive.
    bool isActive() const;
    // Starts the child unless one runs, or ends it. A failed start leaves the guard inactive.
    void setActive(bool active);

private:
    void stopLocked();

    ProcessRunner& m_processes;
    const KeepAwakeProgram m_program;
    mutable std::mutex m_lock;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace ovramac
