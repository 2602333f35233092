/*
 * Decides whether the Mac should be kept awake and passes that to the holder. What is shown comes
 * from the holder's actual state, read again in refresh() after each decision and each change it
 * reports.
 */
#include "ovramac/app/KeepAwakePolicy.h"

#include "ovramac/platform/KeepAwakeHolder.h"

namespace ovramac {

// With both switches on, a running agent or a live phone is enough; with neither, the hold is
// released.
bool KeepAwakePolicy::wanted(const Inputs& inputs) {
    if (!inputs.keepAwake) return false;
    return !inputs.onlyWhileActive || inputs.agentsRunning || inputs.phoneLive;
}

KeepAwakePolicy::KeepAwakePolicy(KeepAwakeHolder& holder, QObject* parent)
    : QObject(parent), m_holder(holder) {
    // A hold granted late, or lost, shows at once rather than at the next decision.
    m_holder.setOnChange([this] { refresh(); });
}

// The callback goes first, so that the release cannot call into an object being destroyed.
KeepAwakePolicy::~KeepAwakePolicy() {
    m_holder.setOnChange({});
    m_holder.release();
}

void KeepAwakePolicy::decide(const Inputs& inputs) {
    if (wanted(inputs)) {
        m_holder.hold();
    } else {
        m_holder.release();
    }
    refresh();
}

void KeepAwakePolicy::release() {
    m_holder.release();
    refresh();
}

void KeepAwakePolicy::refresh() {
    const bool held = m_holder.isHeld();
    // Unavailable counts only while nothing is held, so the two flags are not both true.
    const bool unavailable = !held && m_holder.isUnavailable();
    if (unavailable != m_unavailable) {
        m_unavailable = unavailable;
        emit unavailableChanged();
    }
    if (held == m_held) return;
    m_held = held;
    emit heldChanged();
}

} // namespace ovramac
