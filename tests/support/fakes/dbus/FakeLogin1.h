#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <vector>

namespace ovramac::testing {

// login1's manager on a test bus: each Inhibit hands out the write end of a pipe and keeps the
// read end, so the test sees exactly when the holder closes its descriptor.
class FakeLogin1 final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QString what, who, why, mode;
    };

    explicit FakeLogin1(QDBusConnection bus);
    ~FakeLogin1() override;

    bool registered() const { return m_registered; }
    // When set, Inhibit answers with this D-Bus error instead.
    QString failWith;
    const std::vector<Call>& calls() const { return m_calls; }

    // Inhibitors handed out whose descriptor is still open on the holder's side.
    int held() const;
    // login1 forgets every inhibitor (as when it restarts).
    void dropAll();
    void sendPrepareForSleep(bool goingToSleep);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    std::vector<Call> m_calls;
    std::vector<int> m_readEnds;
};

} // namespace ovramac::testing
