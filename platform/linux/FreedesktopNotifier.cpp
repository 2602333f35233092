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
// A service that does not answer in this long has not shown the notification.
constexpr int answerMilliseconds = 10000;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), m_session(std::move(sessionBus)), m_holder(m_session, service) {}

bool FreedesktopNotifier::notify(const std::string& summary, const std::string& body,
                                 NotificationAction action) {
    // Without a bus, nothing can show it, and that much is known at once.
    if (!m_session.isConnected()) return false;
    m_waiting.push_back({summary, body, std::move(action)});
    if (m_waiting.size() == 1) findService();
    return true;
}

void FreedesktopNotifier::findService() {
    BusDaemon::owner(m_session, service, this, [this](const QString& owner) {
        if (!owner.isEmpty()) {
            useOwner(owner);
            return;
        }
        BusDaemon::isActivatable(m_session, service, this, [this](bool activatable) {
            // The bus starts it for the first call to it.
            if (activatable) {
                useOwner({});
                return;
            }
            for (const auto& notice : std::exchange(m_waiting, {}))
                unshown(notice);
        });
    });
}

void FreedesktopNotifier::useOwner(const QString& owner) {
    // Another program may have taken the name since the service said what it reads: ask again.
    if (owner != m_answeringOwner) m_capabilities.reset();
    if (m_capabilities) {
        sendWaiting();
        return;
    }
    m_answeringOwner = owner;
    const auto message =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* call = new QDBusPendingCallWatcher(m_session.asyncCall(message, answerMilliseconds), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<QStringList> reply = *answered;
        const auto said = reply.isError() ? QStringList() : reply.value();
        m_capabilities = Capabilities{said.contains(QStringLiteral("body-markup")),
                                      said.contains(QStringLiteral("actions"))};
        sendWaiting();
    });
}

void FreedesktopNotifier::sendWaiting() {
    for (auto& notice : std::exchange(m_waiting, {}))
        send(std::move(notice));
}

void FreedesktopNotifier::unshown(const Notice& notice) const {
    tellUnshown(notice.summary, notice.body);
}

void FreedesktopNotifier::send(Notice notice) {
    auto message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // A prompt and a project's name are the user's text, never markup. The summary is plain text
    // by definition, but a service that reads markup in bodies may read it there too.
    const auto shown = [&](const std::string& text) {
        const auto plain = QString::fromStdString(text);
        return m_capabilities->bodyMarkup ? plain.toHtmlEscaped() : plain;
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
    if (offers && !m_listening) {
        // Heard from any sender and sorted here: naming the service would have the bus asked,
        // and waited for, who holds it.
        m_session.connect(QString(), path, service, QStringLiteral("ActionInvoked"), this,
                          SLOT(actionInvoked(QDBusMessage)));
        m_session.connect(QString(), path, service, QStringLiteral("NotificationClosed"), this,
                          SLOT(notificationClosed(QDBusMessage)));
        m_listening = true;
    }
    // The id it was shown under names it when its action is picked; a refusal is told.
    auto* call = new QDBusPendingCallWatcher(m_session.asyncCall(message, answerMilliseconds), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, offers, notice = std::move(notice)](QDBusPendingCallWatcher* answered) mutable {
                answered->deleteLater();
                const QDBusPendingReply<uint> reply = *answered;
                if (reply.isError()) {
                    unshown(notice);
                    return;
                }
                if (!offers) return;
                m_actions.emplace_back(reply.value(), std::move(notice.action));
                if (m_actions.size() > actionsKept) m_actions.erase(m_actions.begin());
            });
}

bool FreedesktopNotifier::fromTheService(const QDBusMessage& signal) const {
    // A service the bus started for the notification came after the owner was asked.
    const auto sender = signal.service();
    return m_holder.holds(sender) || (!sender.isEmpty() && sender == m_answeringOwner);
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
