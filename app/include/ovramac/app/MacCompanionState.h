#pragma once

#include "ovramac/AgentActivity.h"
#include "ovramac/ApprovedProject.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/PhoneDialogue.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/CancelToken.h"
#include "ovramac/app/CompanionServices.h"
#include "ovramac/app/HttpClient.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/app/RecentLaunch.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/WriteResult.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

struct ServerConfig;

// The app's one state object: settings, connection status, projects, tool lists, the last
// launch line; it owns the sleep guard and the listen loop. Main thread only.
class MacCompanionState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keepAwake READ keepAwake WRITE setKeepAwake NOTIFY keepAwakeChanged)
    Q_PROPERTY(bool keepAwakeOnlyWhileActive READ keepAwakeOnlyWhileActive WRITE setKeepAwakeOnlyWhileActive
                   NOTIFY keepAwakeOnlyWhileActiveChanged)
    Q_PROPERTY(bool remoteLauncherEnabled READ remoteLauncherEnabled WRITE setRemoteLauncherEnabled NOTIFY
                   remoteLauncherEnabledChanged)
    Q_PROPERTY(bool phoneLive READ phoneLive NOTIFY phoneLiveChanged)
    Q_PROPERTY(bool serverConnected READ serverConnected NOTIFY serverConnectedChanged)
    Q_PROPERTY(bool sleepGuardActive READ sleepGuardActive NOTIFY sleepGuardActiveChanged)
    Q_PROPERTY(QStringList activeLocalTools READ activeLocalToolIds NOTIFY activeLocalToolsChanged)
    // Project id -> ids of the tools running in its folder; projects with none are left out.
    Q_PROPERTY(QVariantMap projectActiveTools READ projectActiveToolIds NOTIFY projectActiveToolsChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QVariantList projects READ projectList NOTIFY projectsChanged)
    Q_PROPERTY(QStringList installedTools READ installedToolIds NOTIFY installedToolsChanged)
    Q_PROPERTY(QVariant lastLaunched READ lastLaunchedValue NOTIFY lastLaunchedChanged)
    Q_PROPERTY(bool listening READ isListening NOTIFY listenTaskChanged)
    Q_PROPERTY(QString terminalMode READ terminalMode WRITE setTerminalMode NOTIFY terminalModeChanged)
    Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(bool notifyOnPhoneLaunches READ notifyOnPhoneLaunches WRITE setNotifyOnPhoneLaunches NOTIFY
                   notifyOnPhoneLaunchesChanged)

public:
    explicit MacCompanionState(CompanionServices services, QObject* parent = nullptr);
    ~MacCompanionState() override;
    // The one production instance on the real platform, built once, thread-safely. Defined by the
    // program's wiring (OvraMacWiring), which only the executable links.
    static MacCompanionState& shared();

    // The settings: each write is stored, whether or not the value changed, and says whether it
    // reached the store.
    bool keepAwake() const { return m_keepAwake; }
    WriteResult setKeepAwake(bool value);
    bool keepAwakeOnlyWhileActive() const { return m_keepAwakeOnlyWhileActive; }
    WriteResult setKeepAwakeOnlyWhileActive(bool value);
    bool remoteLauncherEnabled() const { return m_remoteLauncherEnabled; }
    WriteResult setRemoteLauncherEnabled(bool value);
    // Where launches open: "auto", "window" or "tmux"; any other value counts as "auto".
    const QString& terminalMode() const { return m_terminalMode; }
    WriteResult setTerminalMode(const QString& value);
    bool notifyOnPhoneLaunches() const { return m_notifyOnPhoneLaunches; }
    WriteResult setNotifyOnPhoneLaunches(bool value);

    bool phoneLive() const { return m_phoneLive; }
    bool serverConnected() const { return m_serverConnected; }
    bool sleepGuardActive() const { return m_sleepGuardActive; }
    const std::vector<SupportedAgentTool>& activeLocalTools() const { return m_activeLocalTools; }
    const std::map<std::string, std::vector<SupportedAgentTool>>& projectActiveTools() const {
        return m_projectActiveTools;
    }
    const QString& statusMessage() const { return m_statusMessage; }
    const std::vector<ApprovedProject>& projects() const { return m_projectStore.projects(); }
    const std::vector<SupportedAgentTool>& installedTools() const { return m_installedTools; }
    const std::optional<QString>& lastLaunched() const { return m_lastLaunched; }
    bool isListening() const { return m_listenTask.has_value(); }
    const std::string& projectsURL() const { return m_projectStore.path(); }
    // One-line warnings and failures for the panel, each until its cause is gone.
    QStringList notices() const;
    bool projectsFileUndecodable() const { return m_projectStore.undecodable(); }
    // The last launches, newest first, at most `recentLaunchLimit`.
    const std::vector<RecentLaunch>& recentLaunches() const { return m_recentLaunches; }
    static constexpr std::size_t recentLaunchLimit = 10;

    // (Re)starts the listen loop; a loop already running ends at its next check.
    void startListening();

    // Tells the phone that all agents were paused from this computer.
    QCoro::Task<> signalPause();

    // The keep-awake decision from the settings, the running tools and the phone.
    void updateSleepGuard();

    // Project actions, for the menu.
    void addProjectFolder();
    // Approves a folder by its absolute path, with `tool` or else the first installed tool.
    // Unchanged when it is approved already; a save that failed is a notice as well.
    ProjectChange addProject(const std::string& path, std::optional<SupportedAgentTool> tool = std::nullopt);
    ProjectChange setDefaultTool(SupportedAgentTool tool, const ApprovedProject& project);
    ProjectChange removeProject(const ApprovedProject& project);
    bool launchProject(const ApprovedProject& project, std::optional<std::string> tool = std::nullopt,
                       std::optional<std::string> initialPrompt = std::nullopt);
    // Opens `request` where the terminal setting says; a failure is a notice.
    bool launch(const LaunchRequest& request);
    // Reads the projects file again after it was replaced by hand. An undecodable file leaves the
    // list as it is, and its bytes are kept aside at the next save.
    void reloadProjects();

    // Ends the listen loop and lets the keep-awake guard go, for a clean exit.
    void shutDown();

    // Writes the server address and access key into ~/.ovra/config.json for the next pass of
    // the loop. The sentence that says what is wrong when nothing was written.
    std::optional<QString> saveServerConfig(const QString& url, const QString& key);

signals:
    void keepAwakeChanged();
    void keepAwakeOnlyWhileActiveChanged();
    void remoteLauncherEnabledChanged();
    void phoneLiveChanged();
    void serverConnectedChanged();
    void sleepGuardActiveChanged();
    void activeLocalToolsChanged();
    void projectActiveToolsChanged();
    void statusMessageChanged();
    void projectsChanged();
    void installedToolsChanged();
    void lastLaunchedChanged();
    // Every launch, with its "Started ..." line, also when it repeats the one before.
    void launched(const QString& line);
    void listenTaskChanged();
    // A pass of the listen loop has ended, whatever it found.
    void passEnded();
    void terminalModeChanged();
    void noticesChanged();
    void notifyOnPhoneLaunchesChanged();
    void recentLaunchesChanged();
    // A notification that no notification service took; the tray shows it instead.
    void notificationUnshown(const QString& summary, const QString& body);

private:
    struct ListenTask {
        CancelToken cancel;
        QCoro::Task<> task;
    };

    // Where each notice comes from; each holds at most one line, shown in this order.
    enum class Notice { configFile, serverAddress, projectsFile, projectSave, projectAction, count };

    static QCoro::Task<> listenLoop(QPointer<MacCompanionState> self, CancelToken cancel);
    // The server link.
    QCoro::Task<std::optional<nlohmann::json>> callTool(QUrl url, std::string key, std::string name,
                                                        nlohmann::json arguments, CancelToken cancel = {});
    QCoro::Task<> pollOnce(QUrl url, std::string key, CancelToken cancel = {});
    QCoro::Task<> handleSpokenMessages(nlohmann::json answer, QUrl url, std::string key,
                                       CancelToken cancel = {});
    // The loop is alive: it starts a pass or an exchange.
    void noteLoopProgress();
    // Starts the loop again when it has gone too long without progress.
    void checkLoopProgress();
    // Launches what `spoken` asks for, if the budget allows, and gives the calls that answer it,
    // in order.
    std::vector<PhoneDialogue::Call> replyTo(const std::string& spoken, PhoneDialogue::Budget& budget);
    bool takeLaunch(PhoneDialogue::Budget& budget);
    // The config file as it stands, its notice set; the status to show without a config is left in
    // m_configStatus.
    ServerConfig loadConfig();
    void setNotice(Notice notice, const QString& text);
    TerminalMode chosenTerminal() const;

    QStringList activeLocalToolIds() const;
    QVariantMap projectActiveToolIds() const;
    QStringList installedToolIds() const;
    QVariantList projectList() const;
    QVariant lastLaunchedValue() const;

    void setPhoneLive(bool value);
    void setServerConnected(bool value);
    void setSleepGuardActive(bool value);
    void setActiveLocalTools(std::vector<SupportedAgentTool> value);
    // The running tools, and where each runs, from one look at the process list.
    void refreshRunningTools();
    void updateProjectActiveTools();
    void setStatusMessage(const QString& value);
    void setInstalledTools(std::vector<SupportedAgentTool> value);
    void setLastLaunched(std::optional<QString> value);
    void cancelListening();
    void recordLaunch(const LaunchRequest& request, bool fromPhone);
    // Shows a reply to the phone on this computer too, when the user wants that.
    void note(const std::string& sentence, const std::optional<std::string>& prompt = {});

    CompanionServices m_services;
    // What every launch starts through, from the services above.
    LaunchPlatform m_launchPlatform{m_services.fileSystem, m_services.processes, m_services.terminal};

    bool m_keepAwake = true;
    bool m_keepAwakeOnlyWhileActive = true;
    bool m_remoteLauncherEnabled = true;
    bool m_notifyOnPhoneLaunches = true;
    bool m_phoneLive = false;
    bool m_serverConnected = false;
    bool m_sleepGuardActive = false;
    std::vector<SupportedAgentTool> m_activeLocalTools;
    AgentActivity m_agentActivity;
    std::map<std::string, std::vector<SupportedAgentTool>> m_projectActiveTools;
    QString m_statusMessage;
    std::vector<SupportedAgentTool> m_installedTools;
    std::optional<QString> m_lastLaunched;
    std::vector<RecentLaunch> m_recentLaunches;
    std::optional<ListenTask> m_listenTask;
    // Cancelled loops that have not ended yet: a coroutine frame is kept until it has run out, so
    // that nothing that can still resume it finds it gone.
    std::vector<ListenTask> m_endingTasks;
    // Shared with the calls in flight, which may end after this object.
    std::shared_ptr<HttpClient> m_http;
    // Cancelled with this object, so that no pause signal waits on past it.
    CancelToken m_pauseSignals;
    QTimer m_watchdog;
    std::chrono::steady_clock::time_point m_lastLoopProgress;
    ProjectStore m_projectStore{m_services.fileSystem};
    QString m_terminalMode = QStringLiteral("auto");
    std::array<QString, static_cast<std::size_t>(Notice::count)> m_notices;
    QString m_configStatus;
    // When the launches of the last minute were asked for.
    std::deque<std::chrono::steady_clock::time_point> m_launchTimes;
};

} // namespace ovramac
