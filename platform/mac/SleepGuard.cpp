/*
 * Owns at most one child process, started and ended on request, with one mutex around each use of
 * its handle.
 */
#include "ovramac/platform/mac/SleepGuard.h"

#include "ovramac/platform/ProcessRunner.h"

namespace ovramac {

SleepGuard::SleepGuard(ProcessRunner& processes, KeepAwakeProgram program)
    : m_processes(processes), m_program(std::move(program)) {}

SleepGuard::~SleepGuard() {
    const std::lock_guard lock(m_lock);
    stopLocked();
}

bool SleepGuard::isActive() const {
    const std::lock_guard lock(m_lock);
    return m_process && m_process->isRunning();
}

void SleepGuard::setActive(bool active) {
    const std::lock_guard lock(m_lock);
    if (!active) {
        stopLocked();
        return;
    }
    if (m_process && m_process->isRunning()) return;
    // A handle whose child already exited is replaced (and reaped by its destructor).
    m_process = m_processes.startOwned(m_program.line, m_program.input, m_program.error);
}

// Call with m_lock held; locking again here would deadlock, as std::mutex is not recursive.
void SleepGuard::stopLocked() {
    if (!m_process) return;
    // Dropping the handle sends no signal, so the child must be told to end first.
    m_process->terminate();
    m_process.reset();
}

} // namespace ovramac
