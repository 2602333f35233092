#pragma once

#include "ovramac/AgentActivity.h"
#include "ovramac/ApprovedProject.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/AgentActivityWatch.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AgentRequests.h"
#include "ovramac/app/AgentSignals.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/CompanionServices.h"
#include "ovramac/app/KeepAwakePolicy.h"
#include "ovramac/app/Launcher.h"
#include "ovramac/app/OpenCodeEvents.h"
#include "ovramac/app/PhoneLauncher.h"
#include "ovramac/app/ProjectChange.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/app/RecentLaunch.h"
#include "ovramac/app/ServerLink.h"
#include "ovramac/app/SpokenLaunches.h"
#include "ovramac/platform/WriteResult.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ovramac {

// The app's facade, as the panel and the command line see it: the settings, the connection, the
// projects, the tool lists and the last launch. It composes the parts that do the work
// (AppSettings, ProjectStore, ServerLink, Launcher, PhoneLauncher, AgentActivityWatch,
// KeepAwakePolicy) and ties them together; each part tells its own changes, and the signals here
// are for what the facade itself works out. Main thread only.
class Companion : public QObject {
    Q_OBJECT

public:
    explicit Companion(CompanionServices services, QObject* parent = nullptr);
    ~Companion() override;
    // The one production instance on the real platform, built once, thread-safely. Defined by the
    // program's wiring (OvraMacWiring), which only the executable links.
    static Companion& shared();

    // The settings. Each write is stored and takes effect whether or not the value changed, and
    // says whether it reached the store.
    bool keepAwake() const { return m_settings.isOn(Setting::keepAwake); }
    WriteResult setKeepAwake(bool value);
    bool keepAwakeOnlyWhileActive() const { return m_settings.isOn(Setting::keepAwakeOnlyWhileActive); }
    WriteResult setKeepAwakeOnlyWhileActive(bool value);
    bool remoteLauncherEnabled() const { return m_settings.isOn(Setting::voiceLauncher); }
    WriteResult setRemoteLauncherEnabled(bool value);
    // Where launches open: "auto", "window" or "tmux"; any other value counts as "auto".
    QString terminalMode() const { return QString::fromStdString(m_settings.value(Setting::terminal)); }
    WriteResult setTerminalMode(const QString& value);
    bool notifyOnPhoneLaunches() const { return m_settings.isOn(Setting::notifyOnPhoneLaunches); }
    WriteResult setNotifyOnPhoneLaunches(bool value);
    bool followAgents() const { return m_settings.isOn(Setting::followAgents); }
    // Refused where tmux is missing: following cannot be switched on there.
    WriteResult setFollowAgents(bool value);
    // tmux is installed, so following can be switched on.
    bool followingAvailable() const { return m_follower.isAvailable(); }
    // The agents the phone follows, newest first; none while following is off.
    const std::vector<AgentWindow>& followedAgents() const { return m_follower.agents(); }
    AgentFollower& follower() { return m_follower; }
    // What the followed agents say themselves, and their requests waiting for the phone.
    AgentSignals& agentSignals() { return m_signals; }
    // Lists the followed agents again, for a panel about to show them.
    void refreshFollowedAgents() { m_follower.relistSoon(); }
    // Opens a terminal window attached to the newest agent of `project`.
    QCoro::Task<AttachOutcome> attachAgent(const ApprovedProject& project);
    // The one home of every launch.
    Launcher& launcher() { return m_launcher; }
    // A panel that shows the running tools is open: they are looked at closely meanwhile.
    void setPanelShown(bool shown);
    // Any setting by its row, in the command line's words.
    WriteResult set(Setting setting, std::string_view value);
    // The parts, for what they tell of themselves (the settings' `changed`, the link's status, ...).
    const AppSettings& settings() const { return m_settings; }
    const ServerLink& serverLink() const { return m_serverLink; }
    const KeepAwakePolicy& keepAwakePolicy() const { return m_keepAwakePolicy; }
    const ProjectStore& projectStore() const { return m_projectStore; }
    // Starting at login as the desktop holds it now, for the panel and the status.
    void reloadStartAtLogin() { m_settings.reloadLoginItem(); }

    bool phoneLive() const { return m_serverLink.phoneLive(); }
    bool serverConnected() const { return m_serverLink.serverConnected(); }
    const QString& statusMessage() const { return m_serverLink.statusMessage(); }
    // Why the server is out of reach or not passing things on, while it lasts; empty otherwise.
    const QString& statusDetail() const { return m_serverLink.statusDetail(); }
    bool isListening() const { return m_serverLink.isListening(); }
    // A save failed or the server refused the key: something only the user can put right. Told
    // by needsUserChanged.
    bool needsUser() const;
    bool sleepGuardActive() const { return m_keepAwakePolicy.isHeld(); }
    // The processes have been looked at once at least: the running tools are known.
    bool processesLooked() const { return m_activityWatch.hasLooked(); }
    // Keeping the computer awake is wanted, and nothing on this system can do it.
    bool sleepGuardUnavailable() const { return m_keepAwakePolicy.isUnavailable(); }
    const std::vector<SupportedAgentTool>& activeLocalTools() const { return m_activeLocalTools; }
    const std::map<std::string, std::vector<SupportedAgentTool>>& projectActiveTools() const {
        return m_projectActiveTools;
    }
    const std::vector<SupportedAgentTool>& installedTools() const { return m_installedTools; }
    const std::vector<ApprovedProject>& projects() const { return m_projectStore.projects(); }
    const std::string& projectsURL() const { return m_projectStore.path(); }
    bool projectsFileUndecodable() const { return m_projectStore.undecodable(); }
    const std::optional<QString>& lastLaunched() const { return m_launcher.lastLaunched(); }
    // One-line warnings and failures for the panel, each until its cause is gone.
    QStringList notices() const;

    // Tells the phone that all agents were paused from this computer.
    QCoro::Task<> signalPause();

    // Project actions, for the panel and the command line. A save that failed is a notice too.
    void addProjectFolder();
    // Approves a folder by its absolute path, with `tool` or else the first installed tool;
    // unchanged when it is approved already.
    ProjectChange addProject(const std::string& path, std::optional<SupportedAgentTool> tool = std::nullopt);
    ProjectChange setDefaultTool(SupportedAgentTool tool, const ApprovedProject& project);
    ProjectChange removeProject(const ApprovedProject& project);
    // Puts a removed project back as it was, at `index` in the list where the list still allows.
    ProjectChange restoreProject(const ApprovedProject& project, std::size_t index);
    QCoro::Task<LaunchOutcome> launchProject(const ApprovedProject& project,
                                             std::optional<std::string> tool = std::nullopt,
                                             std::optional<std::string> initialPrompt = std::nullopt);
    // Opens `request` where the terminal setting says; a failure is a notice, in the outcome's words.
    QCoro::Task<LaunchOutcome> launch(LaunchRequest request);
    // Reads the projects file again after it was replaced by hand. An undecodable file leaves the
    // list as it is, and its bytes are kept aside at the next save.
    void reloadProjects();

    // Ends the listen loop and lets the keep-awake hold go, for a clean exit.
    void shutDown();
    // Runs `then` once, after the loop's first request has gone out whole, or as soon as none is
    // about to: the voice launcher is off, a pass ended without one, or a second has gone by.
    // For what that request does not need and would only hold up.
    void afterFirstRequest(std::function<void()> then);

    // Writes the server address and access key into ~/.ovra/config.json for the next pass of
    // the loop. The sentence that says what is wrong when nothing was written.
    std::optional<QString> saveServerConfig(const QString& url, const QString& key);
    // The address saved in ~/.ovra/config.json, for the dialog to start from; empty without one.
    QString savedServerAddress() const;
    // True for the first ask of a run while nothing is configured, unless an earlier run had it
    // already: the panel then opens by itself. Remembered in the settings, so that it does not
    // come back at every start.
    bool takeFirstRunHint();

signals:
    void activeLocalToolsChanged();
    void projectActiveToolsChanged();
    void installedToolsChanged();
    void noticesChanged();
    void needsUserChanged();
    // A notification that no notification service took; the tray shows it instead.
    void notificationUnshown(const QString& summary, const QString& body);

private:
    // What a setting's new value sets off, run on every write.
    void settingWritten(Setting setting);
    // The keep-awake decision from the settings, the running tools and the phone.
    void updateSleepGuard();
    // The processes are looked at closely while the panel shows them or a hold depends on them.
    void setWatchPace();
    // The running tools, and where each runs, from the latest look at the process list.
    void takeLook();
    // Reads the login shell's PATH on a thread of its own; the answer comes back to this thread.
    void readShellSearchPath();
    // The installed tools again with the login shell's PATH once it is known.
    void useShellSearchPath(std::vector<std::string> folders);
    void updateProjectActiveTools();
    void setProjectActionNotice(const QString& text);

    CompanionServices m_services;
    std::vector<SupportedAgentTool> m_installedTools;
    std::vector<SupportedAgentTool> m_activeLocalTools;
    AgentActivity m_agentActivity;
    std::map<std::string, std::vector<SupportedAgentTool>> m_projectActiveTools;
    // What the last project action from the panel ran into.
    QString m_projectActionNotice;
    bool m_firstRunHintTaken = false;
    // needsUser() as last told.
    bool m_needsUser = false;
    AppSettings m_settings{m_services.settings, m_services.loginItem};
    AgentFollower m_follower{m_services.agentWindows, m_settings, m_services.fileSystem, m_services.notifier};
    AgentSignals m_signals{m_services.randomBytes, m_services.clock, &AgentSignals::secondsSinceEpoch,
                           [this] { return phoneLive(); }};
    OpenCodeEvents m_openCodeEvents{m_signals, m_services.clock};
    AgentRequests m_requests{m_signals, m_follower};
    SpokenLaunches m_spokenLaunches;
    ProjectStore m_projectStore{m_services.fileSystem};
    Launcher m_launcher;
    PhoneLauncher m_phone;
    KeepAwakePolicy m_keepAwakePolicy{m_services.keepAwake};
    AgentActivityWatch m_activityWatch{m_services.processListing, m_services.timing.closeLooks,
                                       m_services.timing.idleLooks};
    bool m_panelShown = false;
    // Joined before anything else goes: it answers to this object.
    std::thread m_shellPathReader;
    // Last, so that it goes first: the loop it ends may still reach every other part.
    ServerLink m_serverLink;
};

} // namespace ovramac
