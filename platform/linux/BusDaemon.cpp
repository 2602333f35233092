#include "ovramac/platform/linux/BusDaemon.h"

#include <QDBusMessage>
#include <QStringList>

namespace ovramac {
namespace {

// The bus answers at once; a daemon that hangs must not hold the main thread for long.
constexpr int answerMilliseconds = 5000;

QDBusMessage ask(const QDBusConnection& bus, const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, answerMilliseconds);
}

bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

} // namespace

bool BusDaemon::hasOwner(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) return false;
    const auto reply = ask(bus, QStringLiteral("NameHasOwner"), {name});
    return answered(reply) && reply.arguments().front().toBool();
}

bool BusDaemon::isActivatable(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) return false;
    const auto reply = ask(bus, QStringLiteral("ListActivatableNames"), {});
    return answered(reply) && reply.arguments().front().toStringList().contains(name);
}

QString BusDaemon::owner(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) return {};
    const auto reply = ask(bus, QStringLiteral("GetNameOwner"), {name});
    return answered(reply) ? reply.arguments().front().toString() : QString();
}

} // namespace ovramac
