#pragma once

#include "ovramac/AgentNotice.h"
#include "ovramac/AgentSignal.h"
#include "ovramac/ApprovedProject.h"
#include "ovramac/FollowCommand.h"
#include "ovramac/FollowedAgents.h"
#include "ovramac/FollowedLaunch.h"
#include "ovramac/PendingRequests.h"
#include "ovramac/PhoneDialogue.h"
#include "ovramac/app/AgentReport.h"
#include "ovramac/app/AttachOutcome.h"
#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/WriteResult.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ovramac {

class AppSettings;
class FileSystem;
class Notifier;

// The agents the phone follows: their panes as last listed, what the phone hears of them unasked
// and when it asks, and what it asks done to them. Only panes of launches kept in the followed
// launches file are followed; a line is typed, an interrupt sent or a pane read only while the
// agent that launch started has the pane's terminal. Main thread only.
class AgentFollower final : public QObject {
    Q_OBJECT
public:
    // Why following cannot be switched on where tmux is missing.
    static constexpr std::string_view unavailableReason = "tmux is not installed";
    // What this computer says of a request about followed agents while following is off.
    static constexpr std::string_view offHere = "Following agents is off on this computer.";
    // Notices found and not told yet are kept up to this many, the newest.
    static constexpr std::size_t pendingKept = 20;
    // How much of what an agent's window shows the lists give.
    static constexpr std::size_t lastLineCharacters = 100;
    // What Codex shows while it holds hooks it was not told to trust.
    static constexpr std::string_view hooksReviewWords = "Hooks need review";

    AgentFollower(AgentWindows& windows, const AppSettings& settings, FileSystem& fileSystem,
                  Notifier* notifier, std::function<std::int64_t()> now = &AgentFollower::secondsSinceEpoch,
                  QObject* parent = nullptr);
    ~AgentFollower() override;

    // Whether launches are followed: the setting is on and tmux is there. One answer for every
    // entry, with or without a running app.
    static bool follows(const AppSettings& settings, const AgentWindows& windows);
    // tmux is installed: following can be switched on.
    bool isAvailable() const { return m_windows.isAvailable(); }
    bool isFollowing() const { return follows(m_settings, m_windows); }
    // Seconds since the epoch, the time the windows' labels and activity are kept in.
    std::int64_t now() const { return m_now(); }

    // Keeps a launch that opened followed, so that this app and any later one follow its pane.
    WriteResult keep(const FollowedLaunch& launch);
    // Lists the panes again while following (forgets them all while not); the notices it finds
    // wait for the next pass of the loop, and a finish is shown on the desktop at once. This form
    // waits for tmux: it is for the command line without an instance.
    void relist();
    // The same with tmux and /proc asked on the follower's own thread, the state changed on this one.
    QCoro::Task<> relisted();
    // Starts `relisted` unless one is under way.
    void relistSoon();
    // At a pass of the loop: the calls that tell the phone the notices due, as many as `budget`
    // allows; the rest wait for the next pass. Where the panes' signs say a listing could show
    // something new, one is started for the next pass.
    std::vector<PhoneDialogue::Call> unasked(const std::vector<ApprovedProject>& approvedProjects,
                                             PhoneDialogue::Budget& budget);
    // An agent waits for the user: it said so itself (a question, a request), or, where it cannot
    // speak, it runs and has printed nothing for a silence.
    bool anyWaiting() const { return m_anyWaiting; }

    // What tells whether a launch (by its token) speaks for itself through its own channel; none
    // speaks until it is set.
    void setSpeaks(std::function<bool(const std::string& launch)> speaks);
    // What a followed agent said itself: its state from now on, told on the desktop at once and
    // to the phone by the next `unasked` (`signalsDue` says one is due).
    void takeSignal(const std::string& launch, const AgentSignal& signal);
    // What an agent last said itself, and when.
    struct Said {
        AgentSignal signal;
        std::int64_t at = 0;
    };
    // The requests waiting now: an agent whose request is no longer among them works on.
    void requestsAre(const std::vector<PendingRequests::Request>& waiting);
    // The agent's one state, from its own word where it speaks and from its pane where it cannot:
    // "running", "asks to run npm test", "waiting for input", "finished", "stopped: <reason>",
    // "hooks need review in its terminal", "quiet for 3 minutes", "starting", "didn't start".
    std::string stateOf(const AgentWindow& agent) const;
    // The agents that said they wait for input, with when, oldest first.
    std::vector<std::pair<AgentWindow, Said>> waitingForInput() const;
    // Whether one more follow action fits the answer and the minute; counts it when it does.
    bool takeAction(PhoneDialogue::Budget& budget);
    // Every agent known, the newest start first; none while not following.
    const std::vector<AgentWindow>& agents() const { return m_agents.agents(); }
    // What the phone hears of a question or a line for an agent, once it is done. Following off
    // and an unapproved project get the sentences for those.
    // tmux and /proc are asked on the follower's own thread; `budget` must outlive the task.
    QCoro::Task<PhoneDialogue::Answer> answer(FollowCommand command,
                                              std::vector<ApprovedProject> approvedProjects,
                                              PhoneDialogue::Budget& budget);
    // A program that attaches a terminal to the most recent agent of the project at `projectPath`;
    // nothing when none is known.
    // An agent that has ended gets the user's shell in its pane first, on this request.
    std::optional<ProgramLine> attachLine(const std::string& projectPath);
    // The newest agent of `project`, for a terminal to attach to; nothing when none is known. The
    // pane of one that has ended is to get the user's shell first (`AgentWindows::openShell`).
    std::optional<AgentWindow> attachTarget(const ApprovedProject& project) const;
    // Every agent known, newest first, with what its window shows last, for the lists. This form
    // waits for tmux: it is for the command line without an instance.
    std::vector<AgentReport> reports(const std::vector<ApprovedProject>& approvedProjects);
    // The same, read on the follower's own thread.
    QCoro::Task<std::vector<AgentReport>> reportsRead(std::vector<ApprovedProject> approvedProjects);
    // The name to say for the project of a launch that works in `projectPath`.
    std::string projectNameFor(const std::string& launch, const std::string& projectPath,
                               const std::vector<ApprovedProject>& approvedProjects) const;
    // The name to say for an agent's project: the approved project's, or else its label's.
    static std::string projectNameOf(const AgentWindow& agent,
                                     const std::vector<ApprovedProject>& approvedProjects);

    static std::int64_t secondsSinceEpoch();
    // "Nothing is running in <project>.", as the phone hears it too.
    static std::string nothingRunning(const std::string& projectName);

signals:
    // The agents, or what one of them says of itself, changed.
    void agentsChanged();
    // An agent said something the phone is to hear now.
    void signalsDue();
    void anyWaitingChanged();
    // A notification that no notification service took; the tray shows it instead.
    void notificationUnshown(const QString& summary, const QString& body);

private:
    // What one look at tmux and /proc found: the followed agents and their processes.
    struct Look {
        std::vector<AgentWindow> agents;
        std::map<std::string, AgentProcess> processes;
        // tmux did not answer: the agents stand as last seen.
        bool failed = false;
        // The launches whose pane shows Codex asking to review hooks.
        std::set<std::string> reviewing;
    };
    // What was found of one agent just before acting on it, and what the action gave.
    struct Acted {
        AgentProcess process;
        std::optional<std::string> shown;
        std::optional<AgentWindows::Result> done;
    };

    // Run on the follower's thread: they touch nothing of the follower but `windows`.
    static Look look(const AgentWindows& windows, const std::vector<FollowedLaunch>& launches,
                     std::map<std::string, AgentProcess> known, std::int64_t now,
                     const std::set<std::string>& reviewAsked);
    // The launches whose panes are looked at for Codex holding this app's hooks for review.
    std::set<std::string> reviewAsked(const std::vector<FollowedLaunch>& launches) const;
    static Acted acted(AgentWindows& windows, const FollowCommand& command, const AgentWindow& agent,
                       const AgentProcess* known);
    static std::vector<std::string> lastLines(const AgentWindows& windows,
                                              const std::vector<AgentWindow>& agents,
                                              const std::map<std::string, AgentProcess>& known);

    void take(std::vector<AgentNotice> notices);
    void takeLook(Look found);
    // Shows a sentence on the desktop, or in the tray when no service takes it.
    void show(const std::string& sentence);
    bool speaks(const AgentWindow& agent) const;
    // Running as listed, or said so by its own hook before a listing found it.
    bool alive(const AgentWindow& agent) const;
    // The newest tool other than `asked` running in the project, when a tool was asked for.
    std::optional<SupportedAgentTool> otherToolRunning(const std::string& projectPath,
                                                       std::optional<SupportedAgentTool> asked) const;
    // A launch's labels, as listed or as kept.
    std::optional<AgentLabels> labelsOf(const std::string& launch) const;
    bool waits(const AgentWindow& agent) const;
    void updateWaiting();
    // The answer once the agent, and what acting on it found, are known.
    PhoneDialogue::Answer answered(const FollowCommand& command, const AgentWindow& agent,
                                   const std::string& name, const Acted& acted,
                                   PhoneDialogue::Budget& budget);

    AgentWindows& m_windows;
    const AppSettings& m_settings;
    FileSystem& m_fileSystem;
    Notifier* m_notifier;
    std::function<std::int64_t()> m_now;
    FollowedAgents m_agents;
    // Found, not yet told: a pass with no budget left keeps them for the next.
    std::vector<AgentNotice> m_pending;
    // What the agents said themselves, not yet told, by launch, oldest first.
    std::vector<std::pair<std::string, AgentSignal>> m_signalsDue;
    // The last thing each launch said itself.
    std::map<std::string, Said> m_said;
    std::function<bool(const std::string&)> m_speaks;
    // Codex launches whose pane asks to review hooks now; those told of it, and not told yet.
    std::set<std::string> m_reviewing;
    std::set<std::string> m_reviewTold;
    std::vector<std::string> m_reviewDue;
    // Each agent's process once found, by identity: it stays the agent until it ends.
    std::map<std::string, AgentProcess> m_processes;
    // When the follow actions of the last minute were asked, oldest first.
    std::deque<std::int64_t> m_actionTimes;
    // tmux and /proc are asked here, one question at a time, never on the main thread.
    QThreadPool m_worker;
    bool m_anyWaiting = false;
    // A listing under way; kept until it has run to its end.
    std::optional<QCoro::Task<>> m_relisting;
};

} // namespace ovramac
