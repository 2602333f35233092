#include "ovramac/platform/linux/FreedesktopNotifier.h"

#include "ovramac/platform/linux/BusDaemon.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <algorithm>

namespace ovramac {

// The key the notification's button is invoked with; "default" is the click on the notification.
constexpr const char* buttonKey = "button";
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), m_session(std::move(sessionBus)) {}

bool FreedesktopNotifier::notify(const std::string& summary, const std::string& body,
                                 NotificationAction action) {
    if (!BusDaemon::hasOwner(m_session, service) && !BusDaemon::isActivatable(m_session, service))
        return false;
    // Another program may have taken the name since the service said what it reads: ask again.
    const QString owner = BusDaemon::owner(m_session, service);
    if (owner != m_answeringOwner) m_capabilities.reset();
    Notice notice{QString::fromStdString(summary), QString::fromStdString(body), std::move(action)};
    if (m_capabilities) {
        send(std::move(notice));
        return true;
    }
    m_waiting.push_back(std::move(notice));
    if (m_waiting.size() > 1) return true;
    // Asked without blocking: what is shown waits for the answer.
    m_answeringOwner = owner;
    const auto message =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* call = new QDBusPendingCallWatcher(m_session.asyncCall(message, 10000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<QStringList> reply = *answered;
        const auto said = reply.isError() ? QStringList() : reply.value();
        m_capabilities = Capabilities{said.contains(QStringLiteral("body-markup")),
                                      said.contains(QStringLiteral("actions"))};
        for (auto& notice : std::exchange(m_waiting, {}))
            send(std::move(notice));
    });
    return true;
}

void FreedesktopNotifier::send(Notice notice) {
    auto message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // A prompt and a project's name are the user's text, never markup. The summary is plain text
    // by definition, but a service that reads markup in bodies may read it there too.
    const auto shown = [&](const QString& text) {
        return m_capabilities->bodyMarkup ? text.toHtmlEscaped() : text;
    };
    const bool offers = (notice.action.run || notice.action.onClick) && m_capabilities->actions;
    QStringList actions;
    // "default" is what a click on the notification itself does; the button has a key of its own.
    if (offers && notice.action.onClick)
        actions << QStringLiteral("default") << QString::fromStdString(notice.action.clickLabel);
    if (offers && notice.action.run)
        actions << QString::fromLatin1(buttonKey) << QString::fromStdString(notice.action.label);
    // Application name, nothing to replace, icon, texts, actions, no hints, the server's own timeout.
    message << QStringLiteral("OvraMac") << 0U << QStringLiteral("ovramac") << shown(notice.summary)
            << shown(notice.body) << actions << QVariantMap() << -1;
    if (!offers) {
        m_session.send(message);
        return;
    }
    if (!m_listening) {
        m_session.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                          SLOT(actionInvoked(QDBusMessage)));
        m_session.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                          SLOT(notificationClosed(QDBusMessage)));
        m_listening = true;
    }
    // The id it was shown under names it when its action is picked.
    auto* call = new QDBusPendingCallWatcher(m_session.asyncCall(message, 10000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, action = std::move(notice.action)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<uint> reply = *answered;
                if (reply.isError()) return;
                m_actions.emplace_back(reply.value(), action);
                if (m_actions.size() > actionsKept) m_actions.erase(m_actions.begin());
            });
}

bool FreedesktopNotifier::fromTheService(const QDBusMessage& signal) const {
    // A service the bus started for the notification came after the owner was asked.
    return signal.service() == m_answeringOwner || signal.service() == BusDaemon::owner(m_session, service);
}

void FreedesktopNotifier::actionInvoked(const QDBusMessage& signal) {
    const auto arguments = signal.arguments();
    // Only the service itself speaks for its notifications.
    if (arguments.size() != 2 || !fromTheService(signal)) return;
    const auto id = arguments[0].toUInt();
    const auto found =
        std::find_if(m_actions.begin(), m_actions.end(), [&](const auto& kept) { return kept.first == id; });
    if (found == m_actions.end()) return;
    const auto key = arguments[1].toString();
    const auto run = key == QLatin1String("default")   ? found->second.onClick
                     : key == QLatin1String(buttonKey) ? found->second.run
                                                       : std::function<void()>();
    if (!run) return;
    m_actions.erase(found);
    run();
}

void FreedesktopNotifier::notificationClosed(const QDBusMessage& signal) {
    const auto arguments = signal.arguments();
    if (arguments.isEmpty() || !fromTheService(signal)) return;
    const auto id = arguments[0].toUInt();
    std::erase_if(m_actions, [&](const auto& kept) { return kept.first == id; });
}

} // namespace ovramac
