/*
 * Holds the companion's observable state and runs the loop that asks the server what the phone
 * said and launches agents in answer. A pass reads the configuration, asks for presence, listens,
 * turns each message into a launch or a reply, and posts the replies. What a pass learns about
 * local agents and the phone also decides whether the computer is kept awake. One listen task is
 * current at a time: a watchdog replaces it when it stalls, and cancelled tasks are kept until
 * they have ended. Coroutines test a QPointer after a wait before they touch the object again.
 */
#include "ovramac/app/MacCompanionState.h"

#include "ovramac/LaunchRequest.h"
#include "ovramac/LocalAgentDetector.h"
#include "ovramac/PhoneDialogue.h"
#include "ovramac/PrivateFile.h"
#include "ovramac/ProjectList.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/SessionCommandParser.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/UnicodeText.h"
#include "ovramac/app/FileNotices.h"
#include "ovramac/app/ServerConfig.h"
#include "ovramac/app/SettingKeys.h"
#include "ovramac/app/ToolCall.h"
#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/FolderPicker.h"
#include "ovramac/platform/KeepAwakeHolder.h"
#include "ovramac/platform/Notifier.h"
#include "ovramac/platform/SettingsStore.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/WakeNotice.h"

#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <unordered_set>

namespace ovramac {
namespace {

const QString checkingStatus = QStringLiteral("Checking Ovra server...");
const QString setupStatus = QStringLiteral("Run npx getovra to configure ~/.ovra/config.json");
const QString offlineStatus = QStringLiteral("Offline, retrying");
const QString liveStatus = QStringLiteral("iPhone is Live");
const QString idleStatus = QString::fromUtf8("Connected \u00b7 iPhone idle");
const QString unusableAddressStatus =
    QStringLiteral("The server address in ~/.ovra/config.json is not usable");

constexpr std::string_view configShownPath = "~/.ovra/config.json";

constexpr const char* keepAwakeKey = SettingKeys::keepAwake;
constexpr const char* keepAwakeOnlyWhileActiveKey = SettingKeys::keepAwakeOnlyWhileActive;
constexpr const char* remoteLauncherEnabledKey = SettingKeys::remoteLauncherEnabled;
constexpr const char* terminalModeKey = SettingKeys::terminal;
constexpr const char* notifyOnPhoneLaunchesKey = "notifyOnPhoneLaunches";

// How much of a prompt a notification and the recent list show, in user-perceived characters.
constexpr std::size_t notifiedPromptLength = 200;
constexpr std::size_t recentPromptLength = 80;

// The result is the setters' cue to emit. The field already holds the new value by then, so a slot
// that reads it back sees the new state, and setting the same value twice emits once.
template <class T> bool assignIfChanged(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

QStringList idsOf(const std::vector<SupportedAgentTool>& tools) {
    QStringList ids;
    // Each id is read as a pointer and a length, so nothing here relies on a terminating null.
    for (const auto tool : tools)
        ids << QString::fromUtf8(tool.id().data(), static_cast<qsizetype>(tool.id().size()));
    return ids;
}

} // namespace

// The order matters: callbacks first, then stored settings, then tools and projects, and the loop
// last. A stored remote-launcher setting already starts a loop in its setter, and the start at the
// end replaces it. As a loop does nothing before the next turn of the event loop, the replaced one
// has not called the server.
MacCompanionState::MacCompanionState(CompanionServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_statusMessage(checkingStatus),
      m_http(
          std::make_shared<HttpClient>(m_services.network, m_services.clock, m_services.returnFreedMemory)) {
    const auto bound = m_services.timing.stallBound();
    // A quarter of the bound, but no more than a second, so that a stall is noticed soon after the
    // bound has passed: a bound of 20 seconds gives a check every second, one of 2 seconds a check
    // every 500 ms.
    m_watchdog.setInterval(std::min<std::chrono::milliseconds>(bound / 4, std::chrono::seconds(1)));
    connect(&m_watchdog, &QTimer::timeout, this, &MacCompanionState::checkLoopProgress);
    // A hold granted late, or lost, shows at once rather than at the next decision.
    m_services.keepAwake.setOnChange([this] { setSleepGuardActive(m_services.keepAwake.isHeld()); });
    // After sleep the connection is dead and the loop's timers have stood still: a fresh pass now.
    if (m_services.wakeNotice)
        m_services.wakeNotice->setOnWake([this] {
            // A wake must not switch the launcher on for a user who has it off.
            if (m_remoteLauncherEnabled) startListening();
        });
    // Stored settings go through their setters, so they are written back and take effect.
    if (const auto stored = m_services.settings.boolValue(keepAwakeKey)) setKeepAwake(*stored);
    if (const auto stored = m_services.settings.boolValue(keepAwakeOnlyWhileActiveKey))
        setKeepAwakeOnlyWhileActive(*stored);
    if (const auto stored = m_services.settings.boolValue(remoteLauncherEnabledKey))
        setRemoteLauncherEnabled(*stored);
    if (const auto stored = m_services.settings.stringValue(terminalModeKey))
        setTerminalMode(QString::fromStdString(*stored));
    if (const auto stored = m_services.settings.boolValue(notifyOnPhoneLaunchesKey))
        setNotifyOnPhoneLaunches(*stored);

    setInstalledTools(
        TerminalLauncher::detectInstalledTools(m_services.fileSystem, m_services.shellSearchPath));
    refreshRunningTools();
    // Connected before the store is opened, so that whatever it emits while opening is handled. A
    // changed list is matched against the activity last detected, without scanning the processes
    // again.
    connect(&m_projectStore, &ProjectStore::projectsChanged, this, [this] {
        emit projectsChanged();
        updateProjectActiveTools();
    });
    connect(&m_projectStore, &ProjectStore::noticesChanged, this, [this] {
        setNotice(Notice::projectsFile, QString::fromStdString(m_projectStore.fileNotice()));
        setNotice(Notice::projectSave, QString::fromStdString(m_projectStore.saveNotice()));
    });
    m_projectStore.open(true);
    // Decided again, because the setters above ran before the running tools were known, and with
    // nothing stored they did not run at all.
    updateSleepGuard();
    if (m_remoteLauncherEnabled) startListening();
}

MacCompanionState::~MacCompanionState() {
    // The keep-awake and wake callbacks capture this, so both are taken back before the members
    // go.
    m_services.keepAwake.setOnChange({});
    m_services.keepAwake.release();
    if (m_services.wakeNotice) m_services.wakeNotice->setOnWake({});
    // Ends the loop here, while every member is still whole: its waits end at once when
    // cancelled, so no frame is left to resume after this object. What the ending loop sets on
    // its way out is nobody's news any more.
    blockSignals(true);
    cancelListening();
    // A pause notice has its own token, so cancelling the loop does not end one that is still
    // waiting for its answer.
    m_pauseSignals.cancel();
}

// Settings: stored on every write, with their side effects, whether or not the value changed.

WriteResult MacCompanionState::setKeepAwake(bool value) {
    if (assignIfChanged(m_keepAwake, value)) emit keepAwakeChanged();
    // The result of the write is handed back unexamined: the new value holds and takes effect
    // whatever it says.
    auto stored = m_services.settings.setBool(keepAwakeKey, value);
    updateSleepGuard();
    return stored;
}

WriteResult MacCompanionState::setKeepAwakeOnlyWhileActive(bool value) {
    if (assignIfChanged(m_keepAwakeOnlyWhileActive, value)) emit keepAwakeOnlyWhileActiveChanged();
    auto stored = m_services.settings.setBool(keepAwakeOnlyWhileActiveKey, value);
    updateSleepGuard();
    return stored;
}

WriteResult MacCompanionState::setRemoteLauncherEnabled(bool value) {
    if (assignIfChanged(m_remoteLauncherEnabled, value)) emit remoteLauncherEnabledChanged();
    auto stored = m_services.settings.setBool(remoteLauncherEnabledKey, value);
    // Writing true again while the loop runs starts it afresh, since startListening cancels the
    // current task first.
    if (value) {
        startListening();
    } else {
        cancelListening();
    }
    return stored;
}

WriteResult MacCompanionState::setTerminalMode(const QString& value) {
    // An unknown name becomes automatic, and it is the name of the resulting mode that is kept and
    // stored. As the constructor passes the stored value through here, an unknown one in the
    // settings is replaced at the next start.
    const auto mode = terminalModeNamed(value.toStdString()).value_or(TerminalMode::automatic);
    const auto name = nameOf(mode);
    if (assignIfChanged(m_terminalMode, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))))
        emit terminalModeChanged();
    return m_services.settings.setString(terminalModeKey, std::string(name));
}

TerminalMode MacCompanionState::chosenTerminal() const {
    return terminalModeNamed(m_terminalMode.toStdString()).value_or(TerminalMode::automatic);
}

WriteResult MacCompanionState::setNotifyOnPhoneLaunches(bool value) {
    if (assignIfChanged(m_notifyOnPhoneLaunches, value)) emit notifyOnPhoneLaunchesChanged();
    return m_services.settings.setBool(notifyOnPhoneLaunchesKey, value);
}

// Observable state written by this object's own operations.

void MacCompanionState::setPhoneLive(bool value) {
    if (assignIfChanged(m_phoneLive, value)) emit phoneLiveChanged();
}
void MacCompanionState::setServerConnected(bool value) {
    if (assignIfChanged(m_serverConnected, value)) emit serverConnectedChanged();
}
void MacCompanionState::setSleepGuardActive(bool value) {
    if (assignIfChanged(m_sleepGuardActive, value)) emit sleepGuardActiveChanged();
}
void MacCompanionState::setActiveLocalTools(std::vector<SupportedAgentTool> value) {
    if (assignIfChanged(m_activeLocalTools, std::move(value))) emit activeLocalToolsChanged();
}
void MacCompanionState::refreshRunningTools() {
    // The whole activity is kept, not just the list of tools, because updateProjectActiveTools
    // needs it again whenever the project list changes.
    m_agentActivity = LocalAgentDetector::detectActivity(m_services.processListing);
    setActiveLocalTools(m_agentActivity.activeTools());
    updateProjectActiveTools();
}
void MacCompanionState::updateProjectActiveTools() {
    // Built from nothing each time and compared as a whole, so a project that was removed or whose
    // agents have ended drops out. A project without a running agent has no entry, rather than an
    // empty one.
    std::map<std::string, std::vector<SupportedAgentTool>> byProject;
    for (const auto& project : projects()) {
        auto tools = m_agentActivity.toolsIn(project.path);
        // Working directories come with symbolic links resolved.
        if (tools.empty()) {
            // Asked only when the stored path matched nothing. A project stored as /tmp/site,
            // where /tmp links to /private/tmp, is found on this second try as /private/tmp/site.
            const auto real =
                QFileInfo(QString::fromStdString(project.path)).canonicalFilePath().toStdString();
            // canonicalFilePath is empty for a folder that does not exist, and an unchanged path
            // would only repeat the first search.
            if (!real.empty() && real != project.path) tools = m_agentActivity.toolsIn(real);
        }
        if (!tools.empty()) byProject.emplace(project.id, std::move(tools));
    }
    if (assignIfChanged(m_projectActiveTools, std::move(byProject))) emit projectActiveToolsChanged();
}
void MacCompanionState::setStatusMessage(const QString& value) {
    if (assignIfChanged(m_statusMessage, value)) emit statusMessageChanged();
}
void MacCompanionState::setInstalledTools(std::vector<SupportedAgentTool> value) {
    if (assignIfChanged(m_installedTools, std::move(value))) emit installedToolsChanged();
}
void MacCompanionState::setLastLaunched(std::optional<QString> value) {
    if (assignIfChanged(m_lastLaunched, std::move(value))) emit lastLaunchedChanged();
}

QStringList MacCompanionState::activeLocalToolIds() const {
    return idsOf(m_activeLocalTools);
}
QVariantMap MacCompanionState::projectActiveToolIds() const {
    QVariantMap map;
    for (const auto& [id, tools] : m_projectActiveTools)
        map.insert(QString::fromStdString(id), idsOf(tools));
    return map;
}
QStringList MacCompanionState::installedToolIds() const {
    return idsOf(m_installedTools);
}

QVariantList MacCompanionState::projectList() const {
    QVariantList list;
    // The keys are a contract with whoever reads the list: a renamed one still compiles and simply
    // comes back missing there.
    for (const auto& project : projects())
        list << QVariantMap{{"id", QString::fromStdString(project.id)},
                            {"name", QString::fromStdString(project.name)},
                            {"path", QString::fromStdString(project.path)},
                            {"defaultTool", QString::fromStdString(project.defaultTool)}};
    return list;
}

QVariant MacCompanionState::lastLaunchedValue() const {
    // An invalid QVariant, not an empty string, tells a reader that no line has been set yet.
    return m_lastLaunched ? QVariant(*m_lastLaunched) : QVariant();
}

QStringList MacCompanionState::notices() const {
    QStringList lines;
    // Each kind of notice has its own slot, so the lines come in the order of the enum and not in
    // the order they were raised.
    for (const auto& line : m_notices)
        if (!line.isEmpty()) lines << line;
    return lines;
}

void MacCompanionState::setNotice(Notice notice, const QString& text) {
    // Empty text takes the notice down, and clearing one kind leaves the others standing.
    if (assignIfChanged(m_notices[static_cast<std::size_t>(notice)], text)) emit noticesChanged();
}

// The listen loop.

void MacCompanionState::startListening() {
    // Replacing the current task is what keeps two loops from being current at once, so callers
    // need not ask whether one is running.
    cancelListening();
    CancelToken cancel;
    // The token is stored beside its task so that cancelListening can end this very loop and no
    // other.
    m_listenTask.emplace(ListenTask{cancel, listenLoop(QPointer<MacCompanionState>(this), cancel)});
    // Noted before the watchdog starts, or the time left by an earlier loop could count as a stall
    // of the new one.
    noteLoopProgress();
    m_watchdog.start();
    emit listenTaskChanged();
}

void MacCompanionState::cancelListening() {
    // Sweeps out tasks that ended on their own time since they were cancelled.
    std::erase_if(m_endingTasks, [](const ListenTask& t) { return t.task.isReady(); });
    if (!m_listenTask) return;
    m_watchdog.stop();
    // Moved out before the token is cancelled: cancelling may resume the loop on the spot, and its
    // task object has to stay alive until it is done. A task that is not ready at once waits here
    // for a later sweep.
    m_endingTasks.push_back(std::move(*m_listenTask));
    m_listenTask.reset();
    emit listenTaskChanged();
    // May run the loop to its end right here.
    m_endingTasks.back().cancel.cancel();
    std::erase_if(m_endingTasks, [](const ListenTask& t) { return t.task.isReady(); });
}

void MacCompanionState::noteLoopProgress() {
    m_lastLoopProgress = std::chrono::steady_clock::now();
}

void MacCompanionState::checkLoopProgress() {
    // Progress is noted at the start of a pass and before each call the loop makes, so the bound
    // must be longer than the longest wait between two notes. Otherwise a healthy long listen
    // would be cut off as a stall.
    if (!m_listenTask ||
        std::chrono::steady_clock::now() - m_lastLoopProgress <= m_services.timing.stallBound())
        return;
    // Something the deadlines cannot see holds the loop: say so, and start it afresh.
    setServerConnected(false);
    setStatusMessage(offlineStatus);
    startListening();
}

QCoro::Task<> MacCompanionState::listenLoop(QPointer<MacCompanionState> self, CancelToken cancel) {
    // A new task starts on the next turn of the event loop, not inside the caller.
    co_await cancel.pauseFor(std::chrono::milliseconds(0));
    for (;;) {
        // Cancellation is tested only here. A cancelled pass has its waits cut short, unwinds to
        // this point and ends, while a destroyed object also ends the loop after the pass.
        if (cancel.isCancelled() || !self) co_return;
        self->noteLoopProgress();
        const auto& clock = self->m_services.clock;
        const auto timing = self->m_services.timing;
        bool configured = false;
        // Nothing a pass meets may end the loop: whatever it throws, the next pass follows.
        try {
            if (const auto server = self->loadConfig(); server.config) {
                // Set before the poll, so that a pass that throws halfway still waits the
                // afterPoll time and not the one meant for a missing configuration.
                configured = true;
                co_await self->pollOnce(server.url, server.config->key, cancel);
            } else {
                self->setServerConnected(false);
                self->setStatusMessage(self->m_configStatus);
            }
        } catch (...) {
            // The exception may have come after a wait during which the object was destroyed.
            if (self) {
                self->setServerConnected(false);
                self->setStatusMessage(offlineStatus);
            }
        }
        if (!self) co_return;
        // Emitted for failed and unconfigured passes too, so it says that a pass is over and not
        // that it went well.
        emit self->passEnded();
        co_await cancel.pauseFor(configured ? timing.afterPoll : timing.withoutConfig, clock);
    }
}

ServerConfig MacCompanionState::loadConfig() {
    auto server = ServerConfig::read(m_services.fileSystem);
    // Carries only the standing, with no content, to borrow the refused test.
    const PrivateFile file{server.standing, {}};
    setNotice(Notice::configFile,
              QString::fromStdString(file.standing == PrivateFile::Standing::readableByOthers
                                         ? FileNotices::readableByOthers(configShownPath)
                                         : std::string()));
    // Prepared on every read, but listenLoop shows it only when no configuration came back: a
    // refused file gives its reason, and anything else the setup hint.
    m_configStatus = file.refused()
                         ? QString::fromStdString(FileNotices::refused(file.standing, configShownPath))
                         : setupStatus;
    return server;
}

QCoro::Task<std::optional<nlohmann::json>> MacCompanionState::callTool(QUrl url, std::string key,
                                                                       std::string name,
                                                                       nlohmann::json arguments,
                                                                       CancelToken cancel) {
    // An empty result means that the call brought no usable answer. pollOnce takes that as being
    // offline, and signalPause as a notice that was not delivered.
    return ToolCall::send(m_http, std::move(url), std::move(key), std::move(name), std::move(arguments),
                          m_services.timing.requestTimeout, std::move(cancel));
}

QCoro::Task<> MacCompanionState::pollOnce(QUrl url, std::string key, CancelToken cancel) {
    const QPointer<MacCompanionState> self(this);
    // Local tools and the sleep guard come before anything that can fail, so they stay current
    // while the server is out of reach.
    refreshRunningTools();
    updateSleepGuard();

    if (!ServerConfig::isServerAddress(url)) {
        // Leaving here means that the key is never sent to an address that fails the check.
        setServerConnected(false);
        setStatusMessage(unusableAddressStatus);
        co_return;
    }
    setNotice(Notice::serverAddress,
              ServerConfig::sendsKeyInClear(url)
                  ? QStringLiteral("Plain http: your Ovra key is sent unencrypted to %1").arg(url.host())
                  : QString());

    // (Arguments are built before each co_await: g++ 12 miscompiles string literals inside one.)
    auto presenceCall = PhoneDialogue::presence();
    noteLoopProgress();
    auto presence =
        co_await callTool(url, key, std::move(presenceCall.tool), std::move(presenceCall.arguments), cancel);
    if (!self) co_return;
    if (!presence) {
        setServerConnected(false);
        setStatusMessage(offlineStatus);
        co_return;
    }
    setServerConnected(true);
    // A missing phone_live, or one that is not a boolean, counts as not live. The type is tested
    // before get, which would throw on any other type.
    const auto live = presence->find("phone_live");
    setPhoneLive(live != presence->end() && live->is_boolean() && live->get<bool>());
    // Not kept through the long listen that follows: a reply may be large.
    presence.reset();
    // The answer may overturn the decision made at the top of the pass: under the
    // only-while-active setting, with no agent running here, the hold follows the phone.
    updateSleepGuard();
    setStatusMessage(m_phoneLive ? liveStatus : idleStatus);
    // The launcher may have been switched off while the presence call was waiting.
    if (!m_remoteLauncherEnabled) co_return;

    auto listenCall = PhoneDialogue::listen();
    noteLoopProgress();
    auto answer =
        co_await callTool(url, key, std::move(listenCall.tool), std::move(listenCall.arguments), cancel);
    // A failed listen leaves the status alone: presence has just succeeded, and the next pass asks
    // again.
    if (!self || !answer) co_return;
    // Moved, not copied: copying walks the whole reply recursively, and a deeply nested one
    // would overflow the stack.
    co_await handleSpokenMessages(std::move(*answer), url, key, cancel);
}

QCoro::Task<> MacCompanionState::handleSpokenMessages(nlohmann::json answer, QUrl url, std::string key,
                                                      CancelToken cancel) {
    const QPointer<MacCompanionState> self(this);
    // On an answer that is not an object, find gives end, so such an answer is dropped here
    // without an exception.
    const auto said = answer.find("user_said");
    if (said == answer.end() || !said->is_array()) co_return;
    // One element that is not an object spoils the whole list.
    if (!std::all_of(said->begin(), said->end(), [](const nlohmann::json& item) { return item.is_object(); }))
        co_return;

    // Identical texts launch once; launches and replies are bounded, so that no answer floods
    // the computer or holds up the next pass.
    std::unordered_set<std::string_view> seen;
    PhoneDialogue::Budget budget;
    for (const auto& item : *said) {
        if (!self) co_return;
        const auto text = item.find("text");
        if (text == item.end() || !text->is_string()) continue;
        const auto& spoken = text->get_ref<const std::string&>();
        // The set holds views into strings owned by answer, which this coroutine keeps unchanged,
        // so they stay valid across the waits below. The same sentence twice in one answer is
        // handled once, but in the next answer it counts as new.
        if (!seen.insert(spoken).second) continue;
        // Each element is handled completely, its replies included, before the next one.
        const auto replies = replyTo(spoken, budget);
        for (const auto& reply : replies) {
            if (!self) co_return;
            // Noted for each reply, because several slow ones in a row could together exceed the
            // stall bound.
            noteLoopProgress();
            // The result is not looked at: the launch has already happened or failed, and a lost
            // reply must not keep the next message waiting.
            co_await callTool(url, key, reply.tool, reply.arguments, cancel);
        }
    }
    if (!self) co_return;
    // replyTo has changed the budget along the way, and from what is left afterAnswer decides
    // whether one closing call is due.
    auto skipped = PhoneDialogue::afterAnswer(budget);
    if (!skipped) co_return;
    noteLoopProgress();
    co_await callTool(url, key, std::move(skipped->tool), std::move(skipped->arguments), cancel);
}

bool MacCompanionState::takeLaunch(PhoneDialogue::Budget& budget) {
    // Two limits apply: the budget of this answer, and a sliding minute shared by all answers. A
    // launch taken at second 0 stops counting at second 60 exactly. The steady clock keeps a
    // change of the system time from stretching or emptying the window.
    const auto now = std::chrono::steady_clock::now();
    while (!m_launchTimes.empty() && now - m_launchTimes.front() >= std::chrono::minutes(1))
        m_launchTimes.pop_front();
    if (budget.launches == 0 || m_launchTimes.size() >= PhoneDialogue::launchesPerMinute) {
        // A refusal uses up neither limit; it only adds to the count that afterAnswer gets to see.
        ++budget.skippedLaunches;
        return false;
    }
    // Both limits are charged before the launch is tried, so one that fails counts as well.
    --budget.launches;
    m_launchTimes.push_back(now);
    return true;
}

std::vector<PhoneDialogue::Call> MacCompanionState::replyTo(const std::string& spoken,
                                                            PhoneDialogue::Budget& budget) {
    const auto request = SessionCommandParser::parse(spoken, projects());
    // A launch over the limit gets no reply of its own, or a flood of requests would turn into a
    // flood of calls.
    if (request && !takeLaunch(budget)) return {};
    auto answer = [&] {
        // Without a request nothing is launched, and the dialogue works out the answer from the
        // sentence and the approved projects.
        if (!request) return PhoneDialogue::forUnparsed(spoken, projects(), budget);
        const bool started = TerminalLauncher::launch(*request, chosenTerminal(), m_launchPlatform);
        if (started) {
            const auto line = QString::fromStdString(PhoneDialogue::startedLine(*request));
            setLastLaunched(line);
            emit launched(line);
            recordLaunch(*request, true);
        }
        return PhoneDialogue::forLaunch(*request, started, budget);
    }();
    // What the phone hears is shown on this computer too.
    if (answer.said) note(*answer.said, answer.prompt);
    // Moved explicitly, because a member of a local variable would otherwise be copied on return.
    return std::move(answer.calls);
}

QCoro::Task<> MacCompanionState::signalPause() {
    const QPointer<MacCompanionState> self(this);
    // Read afresh, as the loop need not be running. Without a configuration or a valid address
    // this ends quietly and leaves the last line as it was.
    const auto server = ServerConfig::read(m_services.fileSystem);
    if (!server.config || !server.url.isValid()) co_return;

    auto notice = PhoneDialogue::pauseNotice();
    const auto sent = co_await callTool(server.url, server.config->key, std::move(notice.tool),
                                        std::move(notice.arguments), m_pauseSignals);
    if (!self) co_return;
    // Say so when the server never took the notice, rather than claim it went out.
    setLastLaunched(sent ? QStringLiteral("Sent pause signal to agents")
                         : QString::fromUtf8("Couldn\u2019t send pause signal to agents"));
}

// Keep-awake policy.

void MacCompanionState::updateSleepGuard() {
    bool want = false;
    // With keep-awake off there is no hold. With it on there is one, unless only-while-active is
    // set as well: then an agent running here or a live phone is needed.
    if (m_keepAwake) {
        want = true;
        if (m_keepAwakeOnlyWhileActive && m_activeLocalTools.empty()) want = m_phoneLive;
    }
    auto& holder = m_services.keepAwake;
    if (want) {
        // Called on every decision, whether or not the hold is already there, so the holder has to
        // take repeated calls.
        holder.hold();
    } else {
        holder.release();
    }
    setSleepGuardActive(holder.isHeld());
}

// Project actions.

void MacCompanionState::addProjectFolder() {
    const auto chosen = m_services.folderPicker.chooseFolder("Approve Project");
    // A cancelled choice changes nothing, and an earlier notice stays up.
    if (!chosen || chosen->empty()) return;
    const auto& path = *chosen;
    // A name that is not UTF-8 reaches us with U+FFFD in place of its bytes: that path names
    // another folder, or none, and must not be approved in its stead.
    if (!UnicodeText::isValidUtf8(path) || path.find("\uFFFD") != std::string::npos) {
        setNotice(
            Notice::projectAction,
            QString::fromUtf8("That folder\u2019s name isn\u2019t valid text, so it wasn\u2019t approved. "
                              "Rename the folder and try again."));
        return;
    }
    // An earlier complaint about a folder is out of date now; trouble with saving arrives through
    // the store's own notices.
    setNotice(Notice::projectAction, {});

    addProject(path);
}

ProjectChange MacCompanionState::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    return m_projectStore.add(path, tool, m_installedTools);
}

ProjectChange MacCompanionState::setDefaultTool(SupportedAgentTool tool, const ApprovedProject& project) {
    // Only the id is used, so a copy of the project taken before other changes will do.
    return m_projectStore.setDefaultTool(project.id, tool);
}

ProjectChange MacCompanionState::removeProject(const ApprovedProject& project) {
    return m_projectStore.remove(project.id);
}

bool MacCompanionState::launchProject(const ApprovedProject& project, std::optional<std::string> tool,
                                      std::optional<std::string> initialPrompt) {
    return launch(LaunchRequest::forProject(project, std::move(tool), std::move(initialPrompt)));
}

bool MacCompanionState::launch(const LaunchRequest& request) {
    // Launches asked for at this computer do not pass through takeLaunch, so the limits for the
    // phone neither hold them back nor count them. A failure shows as a notice, and the next
    // success clears it.
    if (!TerminalLauncher::launch(request, chosenTerminal(), m_launchPlatform)) {
        setNotice(Notice::projectAction,
                  QString::fromUtf8("Couldn\u2019t open %1. Check that the folder still exists.")
                      .arg(QString::fromStdString(request.project.name)));
        return false;
    }
    setNotice(Notice::projectAction, {});
    setLastLaunched(QString::fromStdString(PhoneDialogue::startedLine(request)));
    // setLastLaunched has just filled the optional, so it can be dereferenced here.
    emit launched(*m_lastLaunched);
    recordLaunch(request, false);
    return true;
}

// What the phone started, and what it was refused, shown on this computer too.

void MacCompanionState::recordLaunch(const LaunchRequest& request, bool fromPhone) {
    const auto prompt =
        UnicodeText::shortened(request.initialPrompt.value_or(std::string()), recentPromptLength);
    m_recentLaunches.insert(m_recentLaunches.begin(),
                            RecentLaunch{QDateTime::currentDateTime(),
                                         QString::fromStdString(request.project.name),
                                         QString::fromStdString(request.toolDisplayName()),
                                         QString::fromStdString(prompt), fromPhone});
    // The newest entry stands first, so cutting off the tail drops the oldest.
    if (m_recentLaunches.size() > recentLaunchLimit) m_recentLaunches.resize(recentLaunchLimit);
    emit recentLaunchesChanged();
}

void MacCompanionState::note(const std::string& sentence, const std::optional<std::string>& prompt) {
    if (!m_notifyOnPhoneLaunches) return;
    const auto body = UnicodeText::shortened(prompt.value_or(std::string()), notifiedPromptLength);
    // Without a notifier, or when it fails to show the message, the signal passes the same text
    // on, so that it can be shown some other way.
    if (!m_services.notifier || !m_services.notifier->notify(sentence, body))
        emit notificationUnshown(QString::fromStdString(sentence), QString::fromStdString(body));
}

void MacCompanionState::reloadProjects() {
    m_projectStore.reload();
}

void MacCompanionState::shutDown() {
    // The loop goes first, or its next pass could take the hold again. Signals are not blocked as
    // in the destructor, so observers learn that listening and the hold have ended.
    cancelListening();
    m_services.keepAwake.release();
    setSleepGuardActive(m_services.keepAwake.isHeld());
}

} // namespace ovramac
