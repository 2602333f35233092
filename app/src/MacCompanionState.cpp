#include "ovramac/app/MacCompanionState.h"

#include "ovramac/LaunchRequest.h"
#include "ovramac/LocalAgentDetector.h"
#include "ovramac/OvraMacConfig.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/SessionCommandParser.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/ToolCall.h"
#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/FolderPicker.h"
#include "ovramac/platform/SettingsStore.h"

#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace ovramac {
namespace {

const QString checkingStatus = QStringLiteral("Checking Ovra server...");
const QString setupStatus = QStringLiteral("Run npx getovra to configure ~/.ovra/config.json");
const QString offlineStatus = QStringLiteral("Offline, retrying");
const QString liveStatus = QStringLiteral("iPhone is Live");
const QString idleStatus = QString::fromUtf8("Connected \u00b7 iPhone idle");

constexpr const char* keepAwakeKey = "keepAwake";
constexpr const char* keepAwakeOnlyWhileActiveKey = "keepAwakeOnlyWhileActive";
constexpr const char* remoteLauncherEnabledKey = "remoteLauncherEnabled";

template <class T> bool assignIfChanged(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

QStringList idsOf(const std::vector<SupportedAgentTool>& tools) {
    QStringList ids;
    for (const auto tool : tools)
        ids << QString::fromUtf8(tool.id().data(), static_cast<qsizetype>(tool.id().size()));
    return ids;
}

std::string startedLine(const LaunchRequest& request) {
    return "Started " + request.toolDisplayName() + " in " + request.project.name;
}

// A spoken reply to the phone.
nlohmann::json tell(const std::string& sentence) {
    return {{"spoken", sentence}, {"session", "Mac"}};
}

} // namespace

MacCompanionState::MacCompanionState(CompanionServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_statusMessage(checkingStatus),
      m_sleepGuard(m_services.processes, m_services.keepAwake), m_http(m_services.network, m_services.clock),
      m_projectsURL(ProjectsFile::defaultPath(m_services.fileSystem)) {
    const auto bound = m_services.timing.stallBound();
    m_watchdog.setInterval(std::min<std::chrono::milliseconds>(bound / 4, std::chrono::seconds(1)));
    connect(&m_watchdog, &QTimer::timeout, this, &MacCompanionState::checkLoopProgress);
    // Stored settings go through their setters, so they are written back and take effect.
    if (const auto stored = m_services.settings.boolValue(keepAwakeKey)) setKeepAwake(*stored);
    if (const auto stored = m_services.settings.boolValue(keepAwakeOnlyWhileActiveKey))
        setKeepAwakeOnlyWhileActive(*stored);
    if (const auto stored = m_services.settings.boolValue(remoteLauncherEnabledKey))
        setRemoteLauncherEnabled(*stored);

    setInstalledTools(TerminalLauncher::detectInstalledTools(m_services.fileSystem));
    refreshRunningTools();
    auto loaded = ProjectsFile::load(m_projectsURL, m_services.fileSystem);
    m_keepProjectsFileAside = loaded.undecodableFileFound;
    setProjects(std::move(loaded.projects));
    updateSleepGuard();
    if (m_remoteLauncherEnabled) startListening();
}

MacCompanionState::~MacCompanionState() {
    // The loop ends on its own once it finds this object gone. Cancel it only after this object
    // is gone, so that no aborted call resumes it while the members are being torn down.
    if (m_listenTask) QTimer::singleShot(0, [cancel = m_listenTask->cancel] { cancel.cancel(); });
}

// Settings: stored on every write, with their side effects, whether or not the value changed.

void MacCompanionState::setKeepAwake(bool value) {
    if (assignIfChanged(m_keepAwake, value)) emit keepAwakeChanged();
    m_services.settings.setBool(keepAwakeKey, value);
    updateSleepGuard();
}

void MacCompanionState::setKeepAwakeOnlyWhileActive(bool value) {
    if (assignIfChanged(m_keepAwakeOnlyWhileActive, value)) emit keepAwakeOnlyWhileActiveChanged();
    m_services.settings.setBool(keepAwakeOnlyWhileActiveKey, value);
    updateSleepGuard();
}

void MacCompanionState::setRemoteLauncherEnabled(bool value) {
    if (assignIfChanged(m_remoteLauncherEnabled, value)) emit remoteLauncherEnabledChanged();
    m_services.settings.setBool(remoteLauncherEnabledKey, value);
    if (value) {
        startListening();
    } else {
        cancelListening();
    }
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
    m_agentActivity = LocalAgentDetector::detectActivity(m_services.processListing);
    setActiveLocalTools(m_agentActivity.activeTools());
    updateProjectActiveTools();
}
void MacCompanionState::updateProjectActiveTools() {
    std::map<std::string, std::vector<SupportedAgentTool>> byProject;
    for (const auto& project : m_projects) {
        auto tools = m_agentActivity.toolsIn(project.path);
        // Working directories come with symbolic links resolved.
        if (tools.empty()) {
            const auto real =
                QFileInfo(QString::fromStdString(project.path)).canonicalFilePath().toStdString();
            if (!real.empty() && real != project.path) tools = m_agentActivity.toolsIn(real);
        }
        if (!tools.empty()) byProject.emplace(project.id, std::move(tools));
    }
    if (assignIfChanged(m_projectActiveTools, std::move(byProject))) emit projectActiveToolsChanged();
}
void MacCompanionState::setStatusMessage(const QString& value) {
    if (assignIfChanged(m_statusMessage, value)) emit statusMessageChanged();
}
void MacCompanionState::setProjects(std::vector<ApprovedProject> value) {
    if (!assignIfChanged(m_projects, std::move(value))) return;
    emit projectsChanged();
    updateProjectActiveTools();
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
    for (const auto& project : m_projects)
        list << QVariantMap{{"id", QString::fromStdString(project.id)},
                            {"name", QString::fromStdString(project.name)},
                            {"path", QString::fromStdString(project.path)},
                            {"defaultTool", QString::fromStdString(project.defaultTool)}};
    return list;
}

QVariant MacCompanionState::lastLaunchedValue() const {
    return m_lastLaunched ? QVariant(*m_lastLaunched) : QVariant();
}

// The listen loop.

void MacCompanionState::startListening() {
    cancelListening();
    CancelToken cancel;
    m_listenTask.emplace(ListenTask{cancel, listenLoop(QPointer<MacCompanionState>(this), cancel)});
    noteLoopProgress();
    m_watchdog.start();
    emit listenTaskChanged();
}

void MacCompanionState::cancelListening() {
    std::erase_if(m_endingTasks, [](const ListenTask& t) { return t.task.isReady(); });
    if (!m_listenTask) return;
    m_watchdog.stop();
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
        if (cancel.isCancelled() || !self) co_return;
        self->noteLoopProgress();
        const auto& clock = self->m_services.clock;
        const auto timing = self->m_services.timing;
        bool configured = false;
        // Nothing a pass meets may end the loop: whatever it throws, the next pass follows.
        try {
            auto& fileSystem = self->m_services.fileSystem;
            if (const auto config = OvraMacConfig::load(OvraMacConfig::defaultURL(fileSystem), fileSystem)) {
                configured = true;
                co_await self->pollOnce(QString::fromStdString(config->url), config->key, cancel);
            } else {
                self->setServerConnected(false);
                self->setStatusMessage(setupStatus);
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

QCoro::Task<std::optional<nlohmann::json>> MacCompanionState::callTool(QUrl url, std::string key,
                                                                       std::string name,
                                                                       nlohmann::json arguments,
                                                                       CancelToken cancel) {
    return ToolCall::send(m_http, std::move(url), std::move(key), std::move(name), std::move(arguments),
                          m_services.timing.requestTimeout, std::move(cancel));
}

QCoro::Task<> MacCompanionState::pollOnce(QString urlText, std::string key, CancelToken cancel) {
    const QPointer<MacCompanionState> self(this);
    refreshRunningTools();
    updateSleepGuard();

    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid()) co_return;

    // (Arguments are built before each co_await: g++ 12 miscompiles string literals inside one.)
    const nlohmann::json presenceArguments{{"session", "Mac"}};
    noteLoopProgress();
    auto presence = co_await callTool(url, key, std::string("presence"), presenceArguments, cancel);
    if (!self) co_return;
    if (!presence) {
        setServerConnected(false);
        setStatusMessage(offlineStatus);
        co_return;
    }
    setServerConnected(true);
    const auto live = presence->find("phone_live");
    setPhoneLive(live != presence->end() && live->is_boolean() && live->get<bool>());
    // Not kept through the long listen that follows: a reply may be large.
    presence.reset();
    updateSleepGuard();
    setStatusMessage(m_phoneLive ? liveStatus : idleStatus);
    if (!m_remoteLauncherEnabled) co_return;

    const nlohmann::json listenArguments{{"wait_seconds", 15}, {"session", "Mac"}};
    noteLoopProgress();
    auto answer = co_await callTool(url, key, std::string("listen"), listenArguments, cancel);
    if (!self || !answer) co_return;
    // Moved, not copied: copying walks the whole reply recursively, and a deeply nested one
    // would overflow the stack.
    co_await handleSpokenMessages(std::move(*answer), url, key, cancel);
}

QCoro::Task<> MacCompanionState::handleSpokenMessages(nlohmann::json answer, QUrl url, std::string key,
                                                      CancelToken cancel) {
    const QPointer<MacCompanionState> self(this);
    const auto said = answer.find("user_said");
    if (said == answer.end() || !said->is_array()) co_return;
    // One element that is not an object spoils the whole list.
    if (!std::all_of(said->begin(), said->end(), [](const nlohmann::json& item) { return item.is_object(); }))
        co_return;

    for (const auto& item : *said) {
        if (!self) co_return;
        const auto text = item.find("text");
        if (text == item.end() || !text->is_string()) continue;
        // Each element is handled completely, its replies included, before the next one.
        const auto replies = replyTo(text->get_ref<const std::string&>());
        for (const auto& [tool, arguments] : replies) {
            if (!self) co_return;
            noteLoopProgress();
            co_await callTool(url, key, tool, arguments, cancel);
        }
    }
}

std::vector<std::pair<std::string, nlohmann::json>> MacCompanionState::replyTo(const std::string& spoken) {
    const auto request = SessionCommandParser::parse(spoken, m_projects);
    if (!request) {
        if (!SessionCommandParser::looksLikeLaunchCommand(spoken)) return {};
        return {{"tell",
                 tell(m_projects.empty() ? "No project folders are approved in Ovra Mac yet. Add one in the "
                                           "menu bar app first."
                                         : "That project isn\u2019t in your approved Ovra Mac folders yet. "
                                           "Approve it in the menu bar app first.")}};
    }
    const auto& projectName = request->project.name;
    LaunchPlatform platform{m_services.fileSystem, m_services.processes, m_services.terminal};
    if (!TerminalLauncher::launch(*request, platform))
        return {{"tell", tell("Couldn\u2019t open " + projectName +
                              " on your Mac. Check that the folder still exists.")}};
    const auto line = startedLine(*request);
    setLastLaunched(QString::fromStdString(line));
    return {{"status", {{"doing", "starting " + request->toolDisplayName()}, {"session", projectName}}},
            {"tell", tell(line + " on your Mac.")}};
}

QCoro::Task<> MacCompanionState::signalPause() {
    const QPointer<MacCompanionState> self(this);
    auto& fileSystem = m_services.fileSystem;
    const auto config = OvraMacConfig::load(OvraMacConfig::defaultURL(fileSystem), fileSystem);
    if (!config) co_return;
    const QUrl url(QString::fromStdString(config->url), QUrl::StrictMode);
    if (config->url.empty() || !url.isValid()) co_return;

    const auto sent = co_await callTool(url, config->key, "tell",
                                        tell("Paused all agents from your Mac menu bar."), CancelToken());
    if (!self) co_return;
    // Say so when the server never took the notice, rather than claim it went out.
    setLastLaunched(sent ? QStringLiteral("Sent pause signal to agents")
                         : QString::fromUtf8("Couldn\u2019t send pause signal to agents"));
}

// Keep-awake policy.

void MacCompanionState::updateSleepGuard() {
    bool want = false;
    if (m_keepAwake) {
        want = true;
        if (m_keepAwakeOnlyWhileActive && m_activeLocalTools.empty()) want = m_phoneLive;
    }
    m_sleepGuard.setActive(want);
    setSleepGuardActive(m_sleepGuard.isActive());
}

// Project actions.

void MacCompanionState::addProjectFolder() {
    const auto chosen = m_services.folderPicker.chooseFolder("Approve Project");
    if (!chosen || chosen->empty()) return;
    const auto& path = *chosen;
    if (std::any_of(m_projects.begin(), m_projects.end(),
                    [&](const ApprovedProject& p) { return p.path == path; }))
        return;

    const std::string defaultTool = m_installedTools.empty() ? std::string(SupportedAgentTool::claude.id())
                                                             : std::string(m_installedTools.front().id());
    auto name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    if (name.empty()) name = path;
    auto projects = m_projects;
    projects.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(),
                        std::move(name), path, defaultTool});
    setProjects(std::move(projects));
    saveProjects();
}

void MacCompanionState::setDefaultTool(SupportedAgentTool tool, const ApprovedProject& project) {
    auto projects = m_projects;
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const ApprovedProject& p) { return p.id == project.id; });
    if (found == projects.end()) return;
    found->defaultTool = std::string(tool.id());
    setProjects(std::move(projects));
    saveProjects();
}

void MacCompanionState::removeProject(const ApprovedProject& project) {
    auto projects = m_projects;
    std::erase_if(projects, [&](const ApprovedProject& p) { return p.id == project.id; });
    setProjects(std::move(projects));
    saveProjects();
}

bool MacCompanionState::launchProject(const ApprovedProject& project, std::optional<std::string> tool,
                                      std::optional<std::string> initialPrompt) {
    const LaunchRequest request{tool.value_or(project.defaultTool), project, std::move(initialPrompt)};
    LaunchPlatform platform{m_services.fileSystem, m_services.processes, m_services.terminal};
    if (!TerminalLauncher::launch(request, platform)) return false;
    setLastLaunched(QString::fromStdString(startedLine(request)));
    return true;
}

void MacCompanionState::saveProjects() {
    if (ProjectsFile::save(m_projectsURL, m_projects, m_services.fileSystem, m_keepProjectsFileAside))
        m_keepProjectsFileAside = false;
}

} // namespace ovramac
