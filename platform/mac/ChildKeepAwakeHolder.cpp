#include "ovramac/platform/mac/ChildKeepAwakeHolder.h"

#include <QCoreApplication>

namespace ovramac {

ChildKeepAwakeHolder::ChildKeepAwakeHolder(ProcessRunner& processes, KeepAwakeProgram program,
                                           QObject* parent)
    : QObject(parent), m_guard(processes, std::move(program)) {
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &ChildKeepAwakeHolder::check);
    // Ended while the event loop still runs, not from a static's destructor after it.
    if (const auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ChildKeepAwakeHolder::release);
}

void ChildKeepAwakeHolder::hold() {
    m_guard.setActive(true);
    m_unavailable = !m_guard.isActive();
    if (!m_unavailable) m_watch.start();
}

void ChildKeepAwakeHolder::release() {
    m_guard.setActive(false);
    m_unavailable = false;
    m_watch.stop();
}

bool ChildKeepAwakeHolder::isHeld() {
    return m_guard.isActive();
}

void ChildKeepAwakeHolder::setOnChange(std::function<void()> changed) {
    m_changed = std::move(changed);
}

void ChildKeepAwakeHolder::check() {
    if (m_guard.isActive()) return;
    // The child ended by itself; it is started again only when asked to hold again.
    m_watch.stop();
    if (m_changed) m_changed();
}

} // namespace ovramac
