#include "ovramac/platform/linux/FreedesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace ovramac {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), m_session(std::move(sessionBus)) {}

bool FreedesktopNotifier::notify(const std::string& summary, const std::string& body) {
    if (!m_session.isConnected()) return false;
    auto* bus = m_session.interface();
    if (!bus ||
        (!bus->isServiceRegistered(service) && !bus->activatableServiceNames().value().contains(service)))
        return false;
    // Another program may have taken the name since the service said what it reads: ask again.
    const QString owner = bus->serviceOwner(service).value();
    if (owner != m_answeringOwner) m_bodyMarkup.reset();
    if (m_bodyMarkup) {
        send(QString::fromStdString(summary), QString::fromStdString(body));
        return true;
    }
    m_waiting.emplace_back(QString::fromStdString(summary), QString::fromStdString(body));
    if (m_waiting.size() > 1) return true;
    // Asked without blocking: what is shown waits for the answer.
    m_answeringOwner = owner;
    const auto message =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* call = new QDBusPendingCallWatcher(m_session.asyncCall(message, 10000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<QStringList> reply = *answered;
        m_bodyMarkup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        for (const auto& [summary, body] : std::exchange(m_waiting, {}))
            send(summary, body);
    });
    return true;
}

void FreedesktopNotifier::send(const QString& summary, const QString& body) {
    auto message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // A prompt and a project's name are the user's text, never markup. The summary is plain text
    // by definition, but a service that reads markup in bodies may read it there too.
    const auto shown = [&](const QString& text) { return *m_bodyMarkup ? text.toHtmlEscaped() : text; };
    // Application name, nothing to replace, icon, texts, no actions, no hints, the server's own timeout.
    message << QStringLiteral("OvraMac") << 0U << QStringLiteral("ovramac") << shown(summary) << shown(body)
            << QStringList() << QVariantMap() << -1;
    m_session.send(message);
}

} // namespace ovramac
