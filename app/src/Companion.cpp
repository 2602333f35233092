#include "ovramac/app/Companion.h"

#include "ovramac/FollowedLaunchesFile.h"
#include "ovramac/ProjectList.h"
#include "ovramac/ShellPathFile.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/UnicodeText.h"
#include "ovramac/platform/FolderPicker.h"
#include "ovramac/platform/WakeNotice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace ovramac {

Companion::Companion(CompanionServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_spokenLaunches(m_signals, m_services.fileSystem,
                       QCoreApplication::applicationFilePath().toStdString(), &m_openCodeEvents),
      m_launcher(m_projectStore, m_settings,
                 LaunchPlatform{m_services.fileSystem, m_services.processes, m_services.terminal,
                                m_services.toolFallbacks, m_services.shellSearchPath,
                                m_services.commandLookup},
                 m_follower, m_services.agentWindows),
      m_phone(m_projectStore, m_settings, m_launcher, m_services.clock, m_services.notifier, m_follower,
              m_requests),
      m_serverLink(m_services.fileSystem, m_services.network, m_services.timing, m_services.clock,
                   m_services.returnFreedMemory,
                   ServerLink::Hooks{[this] { updateSleepGuard(); },
                                     [this](const std::string& spoken, PhoneDialogue::Budget& budget) {
                                         return m_phone.replyTo(spoken, budget);
                                     },
                                     [this](PhoneDialogue::Budget& budget) {
                                         return m_follower.unasked(projects(), budget);
                                     }}) {
    connect(&m_settings, &AppSettings::saveNoticeChanged, this, &Companion::noticesChanged);
    connect(&m_projectStore, &ProjectStore::projectsChanged, this, &Companion::updateProjectActiveTools);
    connect(&m_projectStore, &ProjectStore::noticesChanged, this, &Companion::noticesChanged);
    connect(&m_serverLink, &ServerLink::noticesChanged, this, &Companion::noticesChanged);
    // Failed saves are among the notices.
    const auto needsUserMaybeChanged = [this] {
        if (m_needsUser == needsUser()) return;
        m_needsUser = !m_needsUser;
        emit needsUserChanged();
    };
    connect(&m_serverLink, &ServerLink::keyRefusedChanged, this, needsUserMaybeChanged);
    connect(this, &Companion::noticesChanged, this, needsUserMaybeChanged);
    connect(&m_follower, &AgentFollower::anyWaitingChanged, this, needsUserMaybeChanged);
    connect(&m_serverLink, &ServerLink::phoneLiveChanged, this, &Companion::updateSleepGuard);
    connect(&m_keepAwakePolicy, &KeepAwakePolicy::heldChanged, this, &Companion::setWatchPace);
    // The agent is about to appear among the processes.
    connect(&m_launcher, &Launcher::launched, this, [this] { m_activityWatch.lookSoon(); });
    connect(&m_phone, &PhoneLauncher::notificationUnshown, this, &Companion::notificationUnshown);
    // One the service refused, or that none was there to take, is told later.
    if (m_services.notifier)
        m_services.notifier->setUnshown([this](const std::string& summary, const std::string& body) {
            emit notificationUnshown(QString::fromStdString(summary), QString::fromStdString(body));
        });
    connect(&m_activityWatch, &AgentActivityWatch::looked, this, &Companion::takeLook);
    connect(&m_follower, &AgentFollower::notificationUnshown, this, &Companion::notificationUnshown);
    // Launches whose agents have ended are forgotten: their hooks refused, their folders gone.
    connect(&m_follower, &AgentFollower::agentsChanged, this,
            [this] { m_spokenLaunches.listed(m_follower.agents(), m_follower.isFollowing()); });
    m_launcher.speakThrough(m_spokenLaunches);
    // The tokens of an earlier run's launches went with it: their hooks can no longer speak.
    std::vector<std::string> earlier;
    for (const auto& launch : FollowedLaunchesFile::load(m_services.fileSystem))
        earlier.push_back(launch.labels.token);
    m_spokenLaunches.removeLeftOf(earlier);
    // What the agents say themselves is their state, and the phone hears it at once, not at a pass.
    m_follower.setSpeaks([this](const std::string& launch) { return m_signals.speaks(launch); });
    connect(&m_signals, &AgentSignals::signalled, this,
            [this](const QString& launch, const AgentSignal& signal) {
                m_follower.takeSignal(launch.toStdString(), signal);
            });
    connect(&m_signals, &AgentSignals::requestsChanged, this, [this, needsUserMaybeChanged] {
        m_follower.requestsAre(m_signals.waiting());
        needsUserMaybeChanged();
    });
    connect(&m_follower, &AgentFollower::signalsDue, this, [this] { m_serverLink.pushSoon(); });
    // After sleep the connection is dead and the loop's timers have stood still: a fresh pass now.
    if (m_services.wakeNotice)
        m_services.wakeNotice->setOnWake([this] {
            m_activityWatch.lookSoon();
            if (remoteLauncherEnabled()) m_serverLink.startListening();
        });

    // Stored settings are written back as the app reads them, a value it does not know as the default.
    for (const auto setting : m_settings.load())
        m_settings.set(setting, m_settings.value(setting));
    m_installedTools = TerminalLauncher::detectInstalledTools(m_services.fileSystem, m_services.toolFallbacks,
                                                              m_services.shellSearchPath);
    // Left for the command line, which lists the same ready tools without starting the user's shell.
    if (!m_services.shellSearchPath.empty())
        ShellPathFile::save(m_services.fileSystem, m_services.shellSearchPath);
    m_activityWatch.start();
    m_projectStore.open(true);
    // Agents a restart left running are found again, and announced only once they end.
    m_follower.relistSoon();
    updateSleepGuard();
    if (remoteLauncherEnabled()) m_serverLink.startListening();
    // The loop's first pass runs on the zero timer it has just set, and sends its first request
    // there: this one comes after it.
    if (m_services.readShellSearchPath)
        QTimer::singleShot(std::chrono::milliseconds(1), this, &Companion::readShellSearchPath);
}

Companion::~Companion() {
    // Bounded by the reader's own limit on the shell.
    if (m_shellPathReader.joinable()) m_shellPathReader.join();
    if (m_services.wakeNotice) m_services.wakeNotice->setOnWake({});
    if (m_services.notifier) m_services.notifier->setUnshown({});
    // What the parts set on their way out is nobody's news any more.
    blockSignals(true);
}

// Settings: stored on every write, with their side effects, whether or not the value changed;
// a write the store did not take sets nothing off.

WriteResult Companion::set(Setting setting, std::string_view value) {
    if (setting == Setting::followAgents && value == "on" && !m_follower.isAvailable())
        return {false, std::string(Launcher::followNeedsTmux)};
    auto stored = m_settings.set(setting, value);
    if (stored) settingWritten(setting);
    return stored;
}

WriteResult Companion::setKeepAwake(bool value) {
    return set(Setting::keepAwake, value ? "on" : "off");
}

WriteResult Companion::setKeepAwakeOnlyWhileActive(bool value) {
    return set(Setting::keepAwakeOnlyWhileActive, value ? "on" : "off");
}

WriteResult Companion::setRemoteLauncherEnabled(bool value) {
    return set(Setting::voiceLauncher, value ? "on" : "off");
}

WriteResult Companion::setTerminalMode(const QString& value) {
    return set(Setting::terminal, value.toStdString());
}

WriteResult Companion::setNotifyOnPhoneLaunches(bool value) {
    return set(Setting::notifyOnPhoneLaunches, value ? "on" : "off");
}

WriteResult Companion::setFollowAgents(bool value) {
    return set(Setting::followAgents, value ? "on" : "off");
}

void Companion::settingWritten(Setting setting) {
    switch (setting) {
    case Setting::keepAwake:
    case Setting::keepAwakeOnlyWhileActive:
        updateSleepGuard();
        break;
    case Setting::voiceLauncher:
        if (remoteLauncherEnabled()) {
            m_serverLink.startListening();
        } else {
            m_serverLink.stopListening();
        }
        break;
    case Setting::followAgents:
        // Switched off, the agents are forgotten; on, those a restart left running are found.
        m_follower.relistSoon();
        break;
    case Setting::terminal:
    case Setting::notifyOnPhoneLaunches:
    case Setting::startAtLogin:
        break;
    }
}

void Companion::updateSleepGuard() {
    m_keepAwakePolicy.decide(
        {keepAwake(), keepAwakeOnlyWhileActive(), !m_activeLocalTools.empty(), phoneLive()});
    setWatchPace();
}

void Companion::setWatchPace() {
    // A hold for the agents is let go soon after the last one ends.
    m_activityWatch.setWatchedClosely(m_panelShown ||
                                      (m_keepAwakePolicy.isHeld() && keepAwakeOnlyWhileActive()));
}

void Companion::setPanelShown(bool shown) {
    m_panelShown = shown;
    setWatchPace();
}

// The running tools.

void Companion::takeLook() {
    m_agentActivity = m_activityWatch.activity();
    auto active = m_agentActivity.activeTools();
    updateProjectActiveTools();
    if (active == m_activeLocalTools) return;
    const bool wereRunning = !m_activeLocalTools.empty();
    m_activeLocalTools = std::move(active);
    emit activeLocalToolsChanged();
    if (wereRunning != !m_activeLocalTools.empty()) updateSleepGuard();
}

void Companion::readShellSearchPath() {
    if (m_shellPathReader.joinable()) return;
    m_shellPathReader = std::thread([this, read = m_services.readShellSearchPath] {
        auto folders = read();
        QMetaObject::invokeMethod(
            this, [this, folders = std::move(folders)]() mutable { useShellSearchPath(std::move(folders)); },
            Qt::QueuedConnection);
    });
}

void Companion::useShellSearchPath(std::vector<std::string> folders) {
    // A shell that did not answer leaves the fixed folders, as at start.
    if (folders.empty()) return;
    m_services.shellSearchPath = std::move(folders);
    m_launcher.setSearchPath(m_services.shellSearchPath);
    ShellPathFile::save(m_services.fileSystem, m_services.shellSearchPath);
    auto installed = TerminalLauncher::detectInstalledTools(m_services.fileSystem, m_services.toolFallbacks,
                                                            m_services.shellSearchPath);
    if (installed == m_installedTools) return;
    m_installedTools = std::move(installed);
    emit installedToolsChanged();
}

void Companion::updateProjectActiveTools() {
    std::map<std::string, std::vector<SupportedAgentTool>> byProject;
    for (const auto& project : projects()) {
        auto tools = m_agentActivity.toolsIn(project.path);
        // Working directories come with symbolic links resolved.
        if (tools.empty()) {
            const auto real =
                QFileInfo(QString::fromStdString(project.path)).canonicalFilePath().toStdString();
            if (!real.empty() && real != project.path) tools = m_agentActivity.toolsIn(real);
        }
        if (!tools.empty()) byProject.emplace(project.id, std::move(tools));
    }
    if (byProject == m_projectActiveTools) return;
    m_projectActiveTools = std::move(byProject);
    emit projectActiveToolsChanged();
}

// Notices, in the order the panel shows them.

QStringList Companion::notices() const {
    QStringList lines;
    for (const auto& line : {m_serverLink.configNotice(), m_serverLink.addressNotice()})
        if (!line.isEmpty()) lines << line;
    for (const auto& line : m_projectStore.notices())
        lines << QString::fromStdString(line);
    if (!m_settings.saveNotice().empty()) lines << QString::fromStdString(m_settings.saveNotice());
    if (!m_projectActionNotice.isEmpty()) lines << m_projectActionNotice;
    return lines;
}

bool Companion::needsUser() const {
    // A followed agent that waits for an answer needs the user too, and so does a request of one
    // (the follower knows only while following is on).
    return m_serverLink.keyRefused() || !m_settings.saveNotice().empty() ||
           !m_projectStore.saveNotice().empty() || m_follower.anyWaiting() || !m_signals.waiting().empty();
}

void Companion::setProjectActionNotice(const QString& text) {
    if (m_projectActionNotice == text) return;
    m_projectActionNotice = text;
    emit noticesChanged();
}

QCoro::Task<> Companion::signalPause() {
    const QPointer<Companion> self(this);
    const auto sent = co_await m_serverLink.signalPause();
    if (!self || !sent) co_return;
    // Say so when the server never took the notice, rather than claim it went out.
    m_launcher.setLastLine(*sent ? QStringLiteral("Sent pause signal to agents")
                                 : QString::fromUtf8("Couldn\u2019t send pause signal to agents"));
}

// Project actions.

void Companion::addProjectFolder() {
    const auto chosen = m_services.folderPicker.chooseFolder("Approve Project");
    if (!chosen || chosen->empty()) return;
    const auto& path = *chosen;
    // A name that is not UTF-8 reaches us with U+FFFD in place of its bytes, and one with a NUL
    // would be cut short: either path names another folder, or none, and must not be approved.
    if (!ProjectList::isUsableText(path) || path.find("\uFFFD") != std::string::npos) {
        setProjectActionNotice(
            QString::fromUtf8("That folder\u2019s name isn\u2019t valid text, so it wasn\u2019t approved. "
                              "Rename the folder and try again."));
        return;
    }
    setProjectActionNotice({});
    if (addProject(path).kind != ProjectChange::Kind::unchanged) return;
    // Said as the command line says it, so that the picker's choice is not met with silence.
    const auto& list = projects();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const ApprovedProject& p) { return p.path == path; });
    setProjectActionNotice(QString::fromStdString(
        ProjectStore::approvedAlreadyLine(path, found == list.end() ? std::string() : found->name)));
}

ProjectChange Companion::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    return m_projectStore.add(path, tool, m_installedTools);
}

ProjectChange Companion::setDefaultTool(SupportedAgentTool tool, const ApprovedProject& project) {
    return m_projectStore.setDefaultTool(project.id, tool);
}

ProjectChange Companion::removeProject(const ApprovedProject& project) {
    return m_projectStore.remove(project.id);
}

ProjectChange Companion::restoreProject(const ApprovedProject& project, std::size_t index) {
    return m_projectStore.restore(project, index);
}

QCoro::Task<LaunchOutcome> Companion::launchProject(const ApprovedProject& project,
                                                    std::optional<std::string> tool,
                                                    std::optional<std::string> initialPrompt) {
    return launch(LaunchRequest::forProject(project, std::move(tool), std::move(initialPrompt)));
}

QCoro::Task<LaunchOutcome> Companion::launch(LaunchRequest request) {
    const QPointer<Companion> self(this);
    auto outcome = co_await m_launcher.launch(std::move(request));
    if (self) setProjectActionNotice(outcome ? QString() : QString::fromStdString(outcome.localSentence()));
    co_return outcome;
}

QCoro::Task<AttachOutcome> Companion::attachAgent(const ApprovedProject& project) {
    return m_launcher.attach(project);
}

void Companion::reloadProjects() {
    m_projectStore.reload();
}

void Companion::afterFirstRequest(std::function<void()> then) {
    const auto once = std::make_shared<std::function<void()>>(std::move(then));
    const auto run = [once] {
        if (*once) std::exchange(*once, {})();
    };
    if (!remoteLauncherEnabled()) {
        QTimer::singleShot(0, this, run);
        return;
    }
    connect(&m_serverLink, &ServerLink::requestSent, this, run, Qt::SingleShotConnection);
    connect(&m_serverLink, &ServerLink::passEnded, this, run, Qt::SingleShotConnection);
    QTimer::singleShot(std::chrono::seconds(1), this, run);
}

void Companion::shutDown() {
    m_serverLink.shutDown();
    m_keepAwakePolicy.release();
}

} // namespace ovramac
