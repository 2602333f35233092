/*
 * Turns SIGTERM and SIGINT into received() on the Qt event loop. The handler only writes the
 * signal number as one byte to a pipe; a notifier on the read end drains it and emits. The write
 * end is shared process-wide, so one instance at a time.
 */
#include "ovramac/app/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ovramac {
namespace {

int writeEnd = -1;

void onSignal(int signalNumber) {
    // write() may change errno under the code that was interrupted.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe(m_pipe) != 0) return;
    // Non-blocking lets the drain loop end on an empty pipe and keeps a full one from stalling the
    // handler.
    for (const int fd : m_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(m_pipe[0], &byte, 1) == 1)
            emit received(byte);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Default actions come back before the descriptors close, so later signals no longer reach the
    // pipe.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    m_notifier.reset();
    writeEnd = -1;
    for (const int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

} // namespace ovramac
