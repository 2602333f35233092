#pragma once

#include <QDBusConnection>
#include <QString>

namespace ovramac {

// Questions to the bus itself about who holds a name, asked as plain method calls. Unlike the
// connection's interface object, which the bus's own thread may tear down when the daemon goes
// away, these only ever answer with an error then.
struct BusDaemon {
    // Someone holds `name` now.
    static bool hasOwner(const QDBusConnection& bus, const QString& name);
    // The bus would start a service for `name` when asked.
    static bool isActivatable(const QDBusConnection& bus, const QString& name);
    // The unique name of whoever holds `name`; empty when nobody does or the bus did not answer.
    static QString owner(const QDBusConnection& bus, const QString& name);
};

} // namespace ovramac
