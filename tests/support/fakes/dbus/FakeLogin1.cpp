/*
 * Answers login1 calls on a test bus and tracks each granted inhibitor through a pipe: the caller
 * gets the write end, and the read end stays in m_readEnds. held() polls those read ends, and
 * dropAll() closes them.
 */
#include "fakes/dbus/FakeLogin1.h"

#include "fakes/dbus/FakeService.h"

#include <QDBusMessage>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ovramac::testing {

FakeLogin1::FakeLogin1(QDBusConnection bus) : m_bus(std::move(bus)) {
    m_registered = offerService(m_bus, QStringLiteral("org.freedesktop.login1"),
                                QStringLiteral("/org/freedesktop/login1"), this);
}

FakeLogin1::~FakeLogin1() {
    withdrawService(m_bus, QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"));
    dropAll();
}

// Closed inhibitors stay in m_readEnds, so the count is worked out anew on each call. The zero
// timeout keeps poll from blocking, and POLLHUP is reported though only POLLIN is asked for.
int FakeLogin1::held() const {
    int open = 0;
    for (const int fd : m_readEnds) {
        pollfd end{fd, POLLIN, 0};
        // The read end hangs up once every copy of the write end is closed.
        if (::poll(&end, 1, 0) == 0 || !(end.revents & POLLHUP)) ++open;
    }
    return open;
}

void FakeLogin1::dropAll() {
    for (const int fd : m_readEnds)
        ::close(fd);
    m_readEnds.clear();
}

void FakeLogin1::sendPrepareForSleep(bool goingToSleep) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    m_bus.send(signal);
}

QDBusUnixFileDescriptor FakeLogin1::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode) {
    // Noted before the failure check, so refused calls are in calls() too.
    m_calls.push_back({what, who, why, mode});
    if (!failWith.isEmpty()) {
        sendErrorReply(failWith, QStringLiteral("refused by the test"));
        return {};
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    m_readEnds.push_back(fds[0]);
    // The descriptor object duplicates fds[1], so the original must be closed here. Left open, it
    // would keep the pipe alive and held() would go on counting an inhibitor its holder had
    // released.
    QDBusUnixFileDescriptor writeEnd(fds[1]); // a copy of its own
    ::close(fds[1]);
    return writeEnd;
}

} // namespace ovramac::testing
