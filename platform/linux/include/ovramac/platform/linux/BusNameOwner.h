#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace ovramac {

// Who holds a name on a bus, followed without waiting: the bus is asked once and then tells each
// change. A signal is taken as the service's only when its sender is the holder: signals are
// heard from any sender, since naming the service in a match would have the bus asked, and
// waited for, who holds it. Main thread only.
class BusNameOwner final : public QObject {
    Q_OBJECT
public:
    BusNameOwner(QDBusConnection bus, const QString& name, QObject* parent = nullptr);

    // The bus has said who holds the name (perhaps nobody).
    bool isKnown() const { return m_known; }
    // The holder's unique name; empty while nobody holds it, or before the bus said.
    const QString& owner() const { return m_owner; }
    // `sender` is the holder, as far as the bus has said.
    bool holds(const QString& sender) const { return !sender.isEmpty() && sender == m_owner; }

signals:
    // The first time the bus said who holds the name.
    void known();

private:
    void take(const QString& owner);

    QString m_owner;
    bool m_known = false;
};

} // namespace ovramac
