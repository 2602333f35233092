/*
 * Puts questions to the message bus itself without blocking and hands each answer to a callback
 * from the event loop. The named questions all go through `ask`, which turns a missing connection,
 * an error, a timeout or an empty reply into an invalid QVariant. Their conversions make that
 * false or an empty string, so a caller cannot tell a failure from a plain no.
 */
#include "ovramac/platform/linux/BusDaemon.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

namespace ovramac {
namespace {

// The bus answers at once; one that hangs gives up on the question after this long.
constexpr int answerMilliseconds = 5000;

} // namespace

void BusDaemon::ask(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                    QObject* context, Answer answered) {
    if (!bus.isConnected()) {
        // Later all the same, so that no caller is answered inside its own question.
        QMetaObject::invokeMethod(
            context ? context : QCoreApplication::instance(),
            [answered = std::move(answered)] { answered({}); }, Qt::QueuedConnection);
        return;
    }
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    // `context` is the watcher's parent: destroying it first drops the question, and `answered`
    // never runs. Without one, the watcher lives until it deletes itself below.
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message, answerMilliseconds), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, call,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                         // Not a plain delete: the watcher is still emitting the signal that runs
                         // this.
                         done->deleteLater();
                         const auto reply = done->reply();
                         // An error reply can carry its message text as an argument; without the
                         // type check, `owner` would pass that text on as a name.
                         const bool said =
                             reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
                         answered(said ? reply.arguments().front() : QVariant());
                     });
}

void BusDaemon::hasOwner(const QDBusConnection& bus, const QString& name, QObject* context,
                         std::function<void(bool)> answered) {
    ask(bus, QStringLiteral("NameHasOwner"), {name}, context,
        [answered = std::move(answered)](const QVariant& value) { answered(value.toBool()); });
}

void BusDaemon::isActivatable(const QDBusConnection& bus, const QString& name, QObject* context,
                              std::function<void(bool)> answered) {
    ask(bus, QStringLiteral("ListActivatableNames"), {}, context,
        [name, answered = std::move(answered)](const QVariant& value) {
            answered(value.toStringList().contains(name));
        });
}

void BusDaemon::owner(const QDBusConnection& bus, const QString& name, QObject* context,
                      std::function<void(const QString&)> answered) {
    // A name nobody holds gets an error reply, hence an empty string; a held one gives the
    // holder's unique name, such as ":1.42".
    ask(bus, QStringLiteral("GetNameOwner"), {name}, context,
        [answered = std::move(answered)](const QVariant& value) { answered(value.toString()); });
}

} // namespace ovramac
