#pragma once

#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/PhoneDialogue.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/RecentLaunch.h"
#include "ovramac/platform/Notifier.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

class AgentFollower;
class AppSettings;
class LoopClock;
class Notifier;
class ProjectStore;

// The launches this computer makes: what each text the phone says starts and gets for an
// answer, within the launches one answer and one minute may start, and the launches made here by
// hand; with the line and the list of recent launches the panel shows, and the notifications.
// Main thread only.
class PhoneLauncher final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t recentLaunchLimit = 10;

    PhoneLauncher(const ProjectStore& projects, const AppSettings& settings, LaunchPlatform platform,
                  const LoopClock& clock, Notifier* notifier, AgentFollower& follower,
                  QObject* parent = nullptr);

    // Launches what `spoken` asks for, when `budget` and the last minute's launches allow, and gives
    // the calls that answer it, in order. What the phone hears is shown on this computer too. A
    // question or a line for a followed agent is answered by the follower.
    std::vector<PhoneDialogue::Call> replyTo(const std::string& spoken, PhoneDialogue::Budget& budget);
    // A launch asked for on this computer: the panel or the command line.
    LaunchOutcome launch(const LaunchRequest& request);
    // What the notification of a phone launch offers: its button opens the project again; a click
    // on it attaches to the agent's tmux window while that is there.
    void setReopen(std::function<void(const RecentLaunch& launch)> reopen) { m_reopen = std::move(reopen); }
    void setAttach(std::function<void(const RecentLaunch& launch)> attach) { m_attach = std::move(attach); }
    // The login shell's PATH folders, once known, for the launches from then on.
    void setSearchPath(std::vector<std::string> folders) { m_platform.searchPath = std::move(folders); }

    // This computer's note of a launch the phone asked for in a project that is not approved, named
    // in the phone's words.
    static std::string notApprovedNote(const std::string& words);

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
    // A notification that no notification service took; the tray shows it instead.
    void notificationUnshown(const QString& summary, const QString& body);

private:
    LaunchOutcome open(const LaunchRequest& request, bool fromPhone);
    // Counts a launch against the answer's and the minute's budget; false when either is spent.
    bool takeLaunch(PhoneDialogue::Budget& budget);
    // Shows a reply to the phone on this computer too, when the user wants that.
    void note(const std::string& sentence, const std::optional<std::string>& prompt,
              NotificationAction action = {});
    // What a notification of `launch` offers: the action of its line in the recent list.
    NotificationAction reopening(const RecentLaunch& launch);

    const ProjectStore& m_projects;
    const AppSettings& m_settings;
    LaunchPlatform m_platform;
    const LoopClock& m_clock;
    Notifier* m_notifier;
    AgentFollower& m_follower;
    std::function<void(const RecentLaunch& launch)> m_reopen;
    std::function<void(const RecentLaunch& launch)> m_attach;
    std::optional<QString> m_lastLaunched;
    std::vector<RecentLaunch> m_recentLaunches;
    // When the launches of the last minute were asked for.
    std::deque<std::chrono::steady_clock::time_point> m_launchTimes;
};

} // namespace ovramac
