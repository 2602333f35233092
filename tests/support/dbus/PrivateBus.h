#pragma once

#include "../TempDir.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QUuid>
#include <fstream>

namespace ovramac::testing {

// A dbus-daemon of the test's own, on a socket in a temp dir: anyone may own any name, nothing
// is started on demand. Stands in for the system bus and the session bus alike.
class PrivateBus {
public:
    PrivateBus() {
        const auto config = m_dir / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type>"
               "<listen>unix:path="
            << m_dir.path()
            << "/socket</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        m_daemon.setProgram(QStringLiteral("/usr/bin/dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // It says it cannot raise its descriptor limit when not run by root; nothing to see.
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start();
        // The address line comes once the bus listens.
        while (m_daemon.waitForReadyRead(20000) && !m_daemon.canReadLine()) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const auto& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        stop();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }
    bool running() const { return m_daemon.state() == QProcess::Running && !m_address.isEmpty(); }

    // A connection of its own, as another process would have.
    QDBusConnection connect() {
        const auto name = QUuid::createUuid().toString();
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    // The bus goes away, as it does when the daemon dies.
    void stop() {
        if (m_daemon.state() == QProcess::NotRunning) return;
        m_daemon.kill();
        m_daemon.waitForFinished(20000);
    }

private:
    TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace ovramac::testing
