#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace ovramac {

// Questions to the bus itself about who holds a name, asked as plain method calls and never
// waited for: each answer comes back later, on the asking thread. Unlike the connection's
// interface object, which the bus's own thread may tear down when the daemon goes away, these
// only ever answer with an error then. An answer is dropped once `context` is gone; without a
// context, the caller guards what its answer touches.
struct BusDaemon {
    // The reply's first value, or an invalid one when the bus did not answer.
    using Answer = std::function<void(const QVariant& value)>;
    static void ask(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                    QObject* context, Answer answered);

    // Someone holds `name` now.
    static void hasOwner(const QDBusConnection& bus, const QString& name, QObject* context,
                         std::function<void(bool)> answered);
    // The bus would start a service for `name` when asked.
    static void isActivatable(const QDBusConnection& bus, const QString& name, QObject* context,
                              std::function<void(bool)> answered);
    // The unique name of whoever holds `name`; empty when nobody does or the bus did not answer.
    static void owner(const QDBusConnection& bus, const QString& name, QObject* context,
                      std::function<void(const QString&)> answered);
};

} // namespace ovramac
