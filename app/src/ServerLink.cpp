#include "ovramac/app/ServerLink.h"

#include "ovramac/PrivateFile.h"
#include "ovramac/app/FileNotices.h"
#include "ovramac/app/HttpClient.h"
#include "ovramac/app/ServerConfig.h"
#include "ovramac/app/ToolCall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <unordered_set>

namespace ovramac {
namespace {

const QString checkingStatus = QStringLiteral("Checking Ovra server...");
const QString setupStatus = QStringLiteral("Run npx getovra to configure ~/.ovra/config.json");
// Without a display there is no Connect button to point at: the command that does the same.
const QString headlessSetupStatus =
    QStringLiteral("Run npx getovra or ovramac connect URL to configure ~/.ovra/config.json");
const QString offlineStatus = QStringLiteral("Offline, retrying");
const QString liveStatus = QStringLiteral("iPhone is Live");
const QString idleStatus = QString::fromUtf8("Connected \u00b7 iPhone idle");
const QString unusableAddressStatus =
    QStringLiteral("The server address in ~/.ovra/config.json is not usable");

constexpr std::string_view configShownPath = "~/.ovra/config.json";

bool refusesTheKey(const ToolCallResult& result) {
    return result.failure == ToolCallResult::Failure::httpStatus &&
           (result.httpStatus == 401 || result.httpStatus == 403);
}

// The line under the status for a call that gave nothing; empty for one given up on by the app.
QString detailFor(const ToolCallResult& result, const QString& host) {
    using Failure = ToolCallResult::Failure;
    switch (result.failure) {
    case Failure::httpStatus:
        if (refusesTheKey(result))
            return QStringLiteral("The server refused the access key. Connect again with a new key.");
        return QStringLiteral("The server answered HTTP %1.").arg(result.httpStatus);
    case Failure::untrusted:
        return QString::fromUtf8("The server\u2019s certificate isn\u2019t trusted: ") +
               QString::fromStdString(result.reason);
    case Failure::plainHttp:
        return QStringLiteral("The server at %1 answered in plain http; use an http:// address.").arg(host);
    case Failure::unreachable:
        return QString::fromUtf8("Can\u2019t reach %1: %2").arg(host, QString::fromStdString(result.reason));
    case Failure::unusableReply:
        return QString::fromUtf8("The server\u2019s answer couldn\u2019t be read.");
    case Failure::cancelled:
    case Failure::none:
        break;
    }
    return {};
}

// The tray runs in a QApplication; the app without a display in a bare QCoreApplication.
const QString& setupWords() {
    const auto* application = QCoreApplication::instance();
    return application && application->inherits("QGuiApplication") ? setupStatus : headlessSetupStatus;
}

QString listenFailedDetail(int times) {
    return QString::fromUtf8("The server isn\u2019t passing on what is said (listen failed %1 times).")
        .arg(times);
}

} // namespace

ServerLink::ServerLink(const FileSystem& fileSystem, QNetworkAccessManager& network, LoopTiming timing,
                       const LoopClock& clock, std::function<void()> returnFreedMemory, Hooks hooks,
                       QObject* parent)
    : QObject(parent), m_fileSystem(fileSystem), m_timing(timing), m_clock(clock), m_hooks(std::move(hooks)),
      m_http(std::make_shared<HttpClient>(network, clock, std::move(returnFreedMemory))),
      m_statusMessage(checkingStatus) {
    // Set for the moment the loop would count as stopped, and set again at each sign of life:
    // it never wakes the app while a pass waits on the server.
    m_watchdog.setSingleShot(true);
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, &ServerLink::checkLoopProgress);
    // A reply may outlive the link by a moment.
    m_http->setOnRequestSent([self = QPointer<ServerLink>(this)] {
        if (self) emit self->requestSent();
    });
}

ServerLink::~ServerLink() {
    // Its waits end at once when cancelled, so no frame is left to resume after this object. What
    // the ending loop sets on its way out is nobody's news any more.
    blockSignals(true);
    stopListening();
    m_pauseSignals.cancel();
}

void ServerLink::startListening() {
    stopListening();
    CancelToken cancel;
    m_listenTask.emplace(ListenTask{cancel, listenLoop(QPointer<ServerLink>(this), cancel)});
    noteLoopProgress();
    m_watchdog.start(m_timing.stallBound() + std::chrono::milliseconds(1));
    emit listeningChanged();
}

void ServerLink::stopListening() {
    std::erase_if(m_endingTasks, [](const ListenTask& t) { return t.task.isReady(); });
    if (!m_listenTask) return;
    m_watchdog.stop();
    m_endingTasks.push_back(std::move(*m_listenTask));
    m_listenTask.reset();
    emit listeningChanged();
    // May run the loop to its end right here.
    m_endingTasks.back().cancel.cancel();
    std::erase_if(m_endingTasks, [](const ListenTask& t) { return t.task.isReady(); });
}

void ServerLink::shutDown() {
    stopListening();
    m_pauseSignals.cancel();
    // A cancelled call ends on events still to come (the aborted reply's own), and its reply is
    // deleted later: let both happen while the application and the network thread are still
    // there. Otherwise the reply and Qt's side of it outlive them, half torn down. Bounded, for a
    // network layer that hangs.
    QDeadlineTimer deadline(std::chrono::seconds(5));
    QTimer wake;
    wake.start(std::chrono::milliseconds(20));
    while ((!m_endingTasks.empty() || m_http->holdsReplies()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Outside the application's own loop, deferred deletions wait unless sent for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::erase_if(m_endingTasks, [](const ListenTask& t) { return t.task.isReady(); });
    }
    m_http->closeConnections();
}

void ServerLink::noteLoopProgress() {
    m_lastLoopProgress = std::chrono::steady_clock::now();
    if (m_watchdog.isActive()) m_watchdog.start(m_timing.stallBound() + std::chrono::milliseconds(1));
}

void ServerLink::checkLoopProgress() {
    if (!m_listenTask) return;
    const auto since = std::chrono::steady_clock::now() - m_lastLoopProgress;
    if (since <= m_timing.stallBound()) {
        m_watchdog.start(std::chrono::ceil<std::chrono::milliseconds>(m_timing.stallBound() - since) +
                         std::chrono::milliseconds(1));
        return;
    }
    // Something the deadlines cannot see holds the loop: say so, and start it afresh.
    setServerConnected(false);
    setStatusMessage(offlineStatus);
    startListening();
}

QCoro::Task<> ServerLink::listenLoop(QPointer<ServerLink> self, CancelToken cancel) {
    // A new task starts on the next turn of the event loop, not inside the caller.
    co_await cancel.pauseFor(std::chrono::milliseconds(0));
    for (;;) {
        if (cancel.isCancelled() || !self) co_return;
        self->noteLoopProgress();
        const auto& clock = self->m_clock;
        const auto timing = self->m_timing;
        bool configured = false;
        // Nothing a pass meets may end the loop: whatever it throws, the next pass follows.
        try {
            const auto server = self->loadConfig();
            self->m_configured = server.config.has_value();
            if (server.config) {
                configured = true;
                co_await self->pollOnce(server.url, server.config->key, cancel);
            } else {
                self->setServerConnected(false);
                self->setStatusMessage(self->m_configStatus);
                self->forgetConnectionCause();
            }
        } catch (...) {
            if (self) {
                self->setServerConnected(false);
                self->setStatusMessage(offlineStatus);
            }
        }
        if (!self) co_return;
        emit self->passEnded();
        co_await cancel.pauseFor(configured ? timing.afterPoll : timing.withoutConfig, clock);
    }
}

ServerConfig ServerLink::loadConfig() {
    auto server = ServerConfig::read(m_fileSystem);
    setNotice(m_configNotice, server.standing == PrivateFile::Standing::readableByOthers
                                  ? QString::fromStdString(FileNotices::readableByOthers(configShownPath))
                                  : QString());
    m_configStatus = PrivateFile{server.standing, {}}.refused()
                         ? QString::fromStdString(FileNotices::refused(server.standing, configShownPath))
                         : setupWords();
    return server;
}

QCoro::Task<ToolCallResult> ServerLink::callTool(QUrl url, std::string key, std::string name,
                                                 nlohmann::json arguments, CancelToken cancel) {
    return ToolCall::send(m_http, std::move(url), std::move(key), std::move(name), std::move(arguments),
                          m_timing.requestTimeout, std::move(cancel));
}

QCoro::Task<> ServerLink::pollOnce(QUrl url, std::string key, CancelToken cancel) {
    const QPointer<ServerLink> self(this);
    if (!ServerConfig::isServerAddress(url)) {
        if (m_hooks.beforePass) m_hooks.beforePass();
        setServerConnected(false);
        setStatusMessage(unusableAddressStatus);
        forgetConnectionCause();
        co_return;
    }
    setNotice(m_addressNotice,
              ServerConfig::sendsKeyInClear(url)
                  ? QStringLiteral("Plain http: your Ovra key is sent unencrypted to %1").arg(url.host())
                  : QString());

    // (Arguments are built before each co_await: g++ 12 miscompiles string literals inside one.)
    auto presenceCall = PhoneDialogue::presence();
    noteLoopProgress();
    // The request goes out first; the pass's own look around needs none of its answer and runs
    // while it is on its way.
    auto pendingPresence =
        callTool(url, key, std::move(presenceCall.tool), std::move(presenceCall.arguments), cancel);
    if (m_hooks.beforePass) m_hooks.beforePass();
    auto presence = co_await std::move(pendingPresence);
    if (!self) co_return;
    if (!presence.answered()) {
        setServerConnected(false);
        setStatusMessage(offlineStatus);
        // Switched off or shutting down: nothing was learnt about the server.
        if (presence.failure == ToolCallResult::Failure::cancelled) co_return;
        m_failedListens = 0;
        setKeyRefused(refusesTheKey(presence));
        setStatusDetail(detailFor(presence, url.host()));
        co_return;
    }
    setServerConnected(true);
    setKeyRefused(false);
    const auto live = presence.content->find("phone_live");
    setPhoneLive(live != presence.content->end() && live->is_boolean() && live->get<bool>());
    // Not kept through the long listen that follows: a reply may be large.
    presence.content.reset();
    setStatusMessage(m_phoneLive ? liveStatus : idleStatus);
    // Presence answered, so whatever kept it from answering is gone; failing listens are not.
    if (m_failedListens < listenFailuresTold) setStatusDetail({});
    // The loop was stopped (the voice launcher switched off) while presence was answered.
    if (cancel.isCancelled()) co_return;

    auto listenCall = PhoneDialogue::listen();
    noteLoopProgress();
    auto answer =
        co_await callTool(url, key, std::move(listenCall.tool), std::move(listenCall.arguments), cancel);
    if (!self) co_return;
    if (!answer.answered()) {
        // Presence says the phone is there, yet nothing it says could come through.
        if (answer.failure != ToolCallResult::Failure::cancelled && ++m_failedListens >= listenFailuresTold)
            setStatusDetail(listenFailedDetail(m_failedListens));
        co_return;
    }
    m_failedListens = 0;
    setStatusDetail({});
    // Moved, not copied: copying walks the whole reply recursively, and a deeply nested one
    // would overflow the stack.
    co_await handleSpokenMessages(std::move(*answer.content), url, key, cancel);
}

QCoro::Task<> ServerLink::handleSpokenMessages(nlohmann::json answer, QUrl url, std::string key,
                                               CancelToken cancel) {
    const QPointer<ServerLink> self(this);
    PhoneDialogue::Budget budget;
    co_await answerSpoken(std::move(answer), url, key, cancel, budget);
    if (!self || !m_hooks.unasked || cancel.isCancelled()) co_return;
    for (const auto& call : m_hooks.unasked(budget)) {
        if (!self) co_return;
        noteLoopProgress();
        co_await callTool(url, key, call.tool, call.arguments, cancel);
    }
}

QCoro::Task<> ServerLink::answerSpoken(nlohmann::json answer, QUrl url, std::string key, CancelToken cancel,
                                       PhoneDialogue::Budget& budget) {
    const QPointer<ServerLink> self(this);
    const auto said = answer.find("user_said");
    if (said == answer.end() || !said->is_array()) co_return;
    // One element that is not an object spoils the whole list.
    if (!std::all_of(said->begin(), said->end(), [](const nlohmann::json& item) { return item.is_object(); }))
        co_return;

    // Identical texts launch once; launches and replies are bounded, so that no answer floods
    // the computer or holds up the next pass.
    std::unordered_set<std::string_view> seen;
    for (const auto& item : *said) {
        if (!self) co_return;
        const auto text = item.find("text");
        if (text == item.end() || !text->is_string()) continue;
        const auto& spoken = text->get_ref<const std::string&>();
        if (!seen.insert(spoken).second) continue;
        // Each element is handled completely, its replies included, before the next one.
        const auto replies = co_await m_hooks.replyTo(spoken, budget);
        if (!self) co_return;
        for (const auto& reply : replies) {
            if (!self) co_return;
            noteLoopProgress();
            co_await callTool(url, key, reply.tool, reply.arguments, cancel);
        }
    }
    if (!self) co_return;
    auto skipped = PhoneDialogue::afterAnswer(budget);
    if (!skipped) co_return;
    noteLoopProgress();
    co_await callTool(url, key, std::move(skipped->tool), std::move(skipped->arguments), cancel);
}

void ServerLink::pushSoon() {
    // One under way takes up what came meanwhile before it ends.
    if (m_pushing && !m_pushing->isReady()) return;
    m_pushing.emplace(pushUnasked());
}

QCoro::Task<> ServerLink::pushUnasked() {
    const QPointer<ServerLink> self(this);
    const auto cancel = m_pauseSignals;
    // A new task starts on the next turn of the event loop, not inside the signal that asked for it.
    co_await cancel.pauseFor(std::chrono::milliseconds(0));
    for (;;) {
        if (!self || cancel.isCancelled() || !m_hooks.unasked) co_return;
        const auto server = ServerConfig::read(m_fileSystem);
        if (!server.config || !ServerConfig::isServerAddress(server.url)) co_return;
        const auto now = m_clock.now();
        while (!m_pushTimes.empty() && now - m_pushTimes.front() >= std::chrono::minutes(1))
            m_pushTimes.pop_front();
        // Each round is one answer's replies; past the minute's, the loop's next pass tells what waits.
        PhoneDialogue::Budget budget;
        budget.tells = std::min(budget.tells, pushesPerMinute - static_cast<int>(m_pushTimes.size()));
        if (budget.tells <= 0) co_return;
        auto calls = m_hooks.unasked(budget);
        if (calls.empty()) co_return;
        for (auto& call : calls) {
            m_pushTimes.push_back(now);
            co_await callTool(server.url, server.config->key, std::move(call.tool), std::move(call.arguments),
                              cancel);
            if (!self || cancel.isCancelled()) co_return;
        }
    }
}

QCoro::Task<std::optional<bool>> ServerLink::signalPause() {
    const QPointer<ServerLink> self(this);
    const auto server = ServerConfig::read(m_fileSystem);
    if (!server.config || !server.url.isValid()) co_return std::nullopt;

    auto notice = PhoneDialogue::pauseNotice();
    const auto sent = co_await callTool(server.url, server.config->key, std::move(notice.tool),
                                        std::move(notice.arguments), m_pauseSignals);
    if (!self) co_return std::nullopt;
    co_return sent.answered();
}

void ServerLink::setPhoneLive(bool value) {
    if (m_phoneLive == value) return;
    m_phoneLive = value;
    emit phoneLiveChanged();
}

void ServerLink::setServerConnected(bool value) {
    if (m_serverConnected == value) return;
    m_serverConnected = value;
    emit serverConnectedChanged();
}

void ServerLink::setStatusMessage(const QString& value) {
    if (m_statusMessage == value) return;
    m_statusMessage = value;
    emit statusMessageChanged();
}

void ServerLink::setKeyRefused(bool value) {
    if (m_keyRefused == value) return;
    m_keyRefused = value;
    emit keyRefusedChanged();
}

void ServerLink::setStatusDetail(const QString& value) {
    if (m_statusDetail == value) return;
    m_statusDetail = value;
    emit statusDetailChanged();
}

void ServerLink::forgetConnectionCause() {
    m_failedListens = 0;
    setKeyRefused(false);
    setStatusDetail({});
}

void ServerLink::setNotice(QString& notice, const QString& text) {
    if (notice == text) return;
    notice = text;
    emit noticesChanged();
}

} // namespace ovramac
