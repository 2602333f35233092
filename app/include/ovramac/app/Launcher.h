#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/AttachOutcome.h"
#include "ovramac/app/RecentLaunch.h"
#include "ovramac/platform/Notifier.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

class AgentFollower;
class AgentWindows;
class AppSettings;
class ProjectStore;
class SpokenLaunches;

// Every launch this computer makes, whoever asks (the phone, the panel, a notification, the
// command line): finds the tool, decides whether the agent is followed, opens the terminal or the
// tmux window, attaches terminals to tmux windows, opens recent launches again and keeps their
// list. What waits on other programs (the login shell, tmux, the terminal) runs on a thread of its
// own, one launch at a time; the outcome comes back on the main thread. Main thread only.
class Launcher final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t recentLaunchLimit = 10;
    // Why following cannot be switched on where tmux is missing: the one sentence for it.
    static constexpr std::string_view followNeedsTmux =
        "following agents needs tmux, which is not installed on this computer";

    enum class Origin { here, phone };

    Launcher(const ProjectStore& projects, const AppSettings& settings, LaunchPlatform platform,
             AgentFollower& follower, AgentWindows& windows, QObject* parent = nullptr);
    // Waits for the launch under way: its thread reaches the platform this object was given.
    ~Launcher() override;

    // Opens `request` where the terminal setting says, followed where following is on.
    QCoro::Task<LaunchOutcome> launch(LaunchRequest request, Origin origin = Origin::here);
    // Opens a terminal window attached to the newest agent followed in `project`.
    QCoro::Task<AttachOutcome> attach(ApprovedProject project);
    // What a recent launch's line (and its notification) does: attaches a terminal window to its
    // tmux window while that is there, or else opens its project again with its tool. False when
    // its project is no longer approved or nothing opened.
    QCoro::Task<bool> reopen(RecentLaunch launch);
    // Attaches a terminal window to a recent launch's tmux window, while that is there.
    QCoro::Task<bool> attachTo(RecentLaunch launch);
    // Opens a recent launch's project again with its tool.
    QCoro::Task<bool> openAgain(RecentLaunch launch);
    // What the notification of a phone launch offers: its button opens the project again; a click
    // on it attaches to the agent's tmux window while that is there.
    NotificationAction reopening(const RecentLaunch& launch);

    // Followed launches from now on start their agents with their own signals, through `spoken`.
    void speakThrough(SpokenLaunches& spoken) { m_spoken = &spoken; }

    // The login shell's PATH folders, once known, for the launches from then on.
    void setSearchPath(std::vector<std::string> folders) { m_platform.searchPath = std::move(folders); }

    // The last launch's line, or another line about what was last done for the agents.
    const std::optional<QString>& lastLaunched() const { return m_lastLaunched; }
    void setLastLine(const QString& line);
    // The last launches, newest first, at most `recentLaunchLimit`.
    const std::vector<RecentLaunch>& recentLaunches() const { return m_recentLaunches; }

signals:
    void lastLaunchedChanged();
    // Every launch that started, with its "Started ..." line, also when it repeats the one before.
    void launched(const QString& line);
    // Every launch that did not start, with the line that says why.
    void notStarted(const QString& line);
    void recentLaunchesChanged();

private:
    // A terminal window attached to the tmux window `windowId`, where `tool` was started in
    // `project`; not attached, with no sentence, when that window is gone. Runs off the main thread.
    static AttachOutcome openWindow(const std::string& windowId, const ApprovedProject& project,
                                    SupportedAgentTool tool, const AgentWindows& windows,
                                    LaunchPlatform platform);
    // `openWindow` on the launches' thread.
    // With `shellInPane`, that pane (of an agent that has ended) gets the user's shell first.
    QFuture<AttachOutcome> attaching(std::string windowId, ApprovedProject project, SupportedAgentTool tool,
                                     std::optional<std::string> shellInPane = std::nullopt);
    // A recent launch's project, while it is approved: a copy, since a launch changes the lists.
    std::optional<ApprovedProject> projectOf(const RecentLaunch& launch) const;
    void listLaunch(const LaunchRequest& request, const LaunchOutcome& outcome, Origin origin);

    const ProjectStore& m_projects;
    const AppSettings& m_settings;
    LaunchPlatform m_platform;
    AgentFollower& m_follower;
    AgentWindows& m_windows;
    SpokenLaunches* m_spoken = nullptr;
    std::optional<QString> m_lastLaunched;
    std::vector<RecentLaunch> m_recentLaunches;
    // One thread: launches open in the order they were asked for.
    QThreadPool m_worker;
};

} // namespace ovramac
