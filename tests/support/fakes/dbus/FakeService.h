#pragma once

#include <QDBusConnection>
#include <QObject>

namespace ovramac::testing {

// Puts a fake's slots on the bus at `path` under the well-known name `service`.
inline bool offerService(QDBusConnection& bus, const QString& service, const QString& path, QObject* object) {
    return bus.registerObject(path, object, QDBusConnection::ExportAllSlots) && bus.registerService(service);
}

inline void withdrawService(QDBusConnection& bus, const QString& service, const QString& path) {
    bus.unregisterService(service);
    bus.unregisterObject(path);
}

} // namespace ovramac::testing
