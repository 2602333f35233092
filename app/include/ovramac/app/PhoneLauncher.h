#pragma once

#include "ovramac/AgentRequestCommand.h"
#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/PhoneDialogue.h"
#include "ovramac/platform/Notifier.h"

#include <QCoroTask>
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
class AgentRequests;
class AppSettings;
class Launcher;
class LoopClock;
class Notifier;
class ProjectStore;

// What the phone's words start and get for an answer, within the launches one answer and one
// minute may start: a launch goes to the launcher, a question or a line for a followed agent to
// the follower, an answer to an agent's own request to the requests; what the phone hears is
// shown on this computer too. Main thread only.
class PhoneLauncher final : public QObject {
    Q_OBJECT
public:
    PhoneLauncher(const ProjectStore& projects, const AppSettings& settings, Launcher& launcher,
                  const LoopClock& clock, Notifier* notifier, AgentFollower& follower,
                  AgentRequests& requests, QObject* parent = nullptr);

    // Launches what `spoken` asks for, when `budget` and the last minute's launches allow, and gives
    // the calls that answer it, in order. `budget` is the caller's until the task ends.
    QCoro::Task<std::vector<PhoneDialogue::Call>> replyTo(std::string spoken, PhoneDialogue::Budget& budget);

    // This computer's note of a launch the phone asked for in a project that is not approved, named
    // in the phone's words.
    static std::string notApprovedNote(const std::string& words);

signals:
    // A notification that no notification service took; the tray shows it instead.
    void notificationUnshown(const QString& summary, const QString& body);

private:
    // Takes up a tool's last session in a project, as a launch.
    QCoro::Task<std::vector<PhoneDialogue::Call>> resume(AgentRequestCommand asked,
                                                         PhoneDialogue::Budget& budget);
    // Launches `request` within the budget, and says what came of it.
    QCoro::Task<std::vector<PhoneDialogue::Call>> launched(LaunchRequest request,
                                                           PhoneDialogue::Budget& budget);
    // Shows what the phone hears on this computer too, and gives its calls.
    std::vector<PhoneDialogue::Call> noted(PhoneDialogue::Answer answer);
    // Counts a launch against the answer's and the minute's budget; false when either is spent.
    bool takeLaunch(PhoneDialogue::Budget& budget);
    // Shows a reply to the phone on this computer too, when the user wants that.
    void note(const std::string& sentence, const std::optional<std::string>& prompt,
              NotificationAction action = {});

    const ProjectStore& m_projects;
    const AppSettings& m_settings;
    Launcher& m_launcher;
    const LoopClock& m_clock;
    Notifier* m_notifier;
    AgentFollower& m_follower;
    AgentRequests& m_requests;
    // When the launches of the last minute were asked for.
    std::deque<std::chrono::steady_clock::time_point> m_launchTimes;
};

} // namespace ovramac
