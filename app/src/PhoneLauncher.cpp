#include "ovramac/app/PhoneLauncher.h"

#include "ovramac/FollowCommandParser.h"
#include "ovramac/SessionCommandParser.h"
#include "ovramac/UnicodeText.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/platform/Notifier.h"

#include <QDateTime>
#include <QPointer>

namespace ovramac {
namespace {

// How much of a prompt a notification and the recent list show, in user-perceived characters.
constexpr std::size_t notifiedPromptLength = 200;
constexpr std::size_t recentPromptLength = 80;

} // namespace

PhoneLauncher::PhoneLauncher(const ProjectStore& projects, const AppSettings& settings,
                             LaunchPlatform platform, const LoopClock& clock, Notifier* notifier,
                             AgentFollower& follower, QObject* parent)
    : QObject(parent), m_projects(projects), m_settings(settings), m_platform(platform), m_clock(clock),
      m_notifier(notifier), m_follower(follower) {}

std::vector<PhoneDialogue::Call> PhoneLauncher::replyTo(const std::string& spoken,
                                                        PhoneDialogue::Budget& budget) {
    const auto& projects = m_projects.projects();
    // A question or a line for a running agent is never read as a launch; anything else is.
    if (const auto follow = FollowCommandParser::parse(spoken, projects)) {
        auto answer = m_follower.answer(*follow, projects, budget);
        if (answer.said) note(*answer.said, std::nullopt);
        return std::move(answer.calls);
    }
    const auto request = SessionCommandParser::parse(spoken, projects);
    if (request && !takeLaunch(budget)) return {};
    if (!request) {
        auto answer = PhoneDialogue::forUnparsed(spoken, projects, budget);
        // What the phone hears is shown on this computer too; here it names the project asked for,
        // where the phone's words named one.
        if (answer.said) {
            const auto words =
                SessionCommandParser::unknownProjectWords(SessionCommandParser::normalizeSpokenText(spoken));
            note(words ? notApprovedNote(*words) : *answer.said, answer.prompt);
        }
        return std::move(answer.calls);
    }
    const auto outcome = open(*request, true);
    auto answer = PhoneDialogue::forLaunch(outcome, budget);
    // Told here as this computer tells a launch, in the same words as the panel.
    if (answer.said)
        note(outcome.localSentence(), answer.prompt,
             outcome && !m_recentLaunches.empty() ? reopening(m_recentLaunches.front())
                                                  : NotificationAction{});
    return std::move(answer.calls);
}

std::string PhoneLauncher::notApprovedNote(const std::string& words) {
    return "Not approved: " + words;
}

LaunchOutcome PhoneLauncher::launch(const LaunchRequest& request) {
    return open(request, false);
}

LaunchOutcome PhoneLauncher::open(const LaunchRequest& request, bool fromPhone) {
    std::optional<std::int64_t> followedFrom;
    if (m_follower.isFollowing()) followedFrom = m_follower.now();
    auto outcome = TerminalLauncher::launch(request, m_settings.terminal(), m_platform, followedFrom);
    // Not kept, the agent runs unfollowed: nothing is ever typed into a pane the file does not name.
    if (outcome.followed) m_follower.keep(*outcome.followed);
    // The new agent is listed at once, for the panel and whoever asks next.
    if (followedFrom && outcome) m_follower.relist();
    if (!outcome) {
        emit notStarted(QString::fromStdString(outcome.localSentence()));
        return outcome;
    }
    const auto line = QString::fromStdString(outcome.localSentence());
    setLastLine(line);
    emit launched(line);
    const auto prompt =
        UnicodeText::shortened(request.initialPrompt.value_or(std::string()), recentPromptLength);
    m_recentLaunches.insert(
        m_recentLaunches.begin(),
        RecentLaunch{QDateTime::currentDateTime(), QString::fromStdString(request.project.name),
                     QString::fromStdString(request.toolDisplayName()), QString::fromStdString(prompt),
                     fromPhone, QString::fromStdString(request.project.id),
                     QString::fromUtf8(request.launchedTool().id().data(),
                                       static_cast<qsizetype>(request.launchedTool().id().size())),
                     QString::fromStdString(outcome.windowId)});
    if (m_recentLaunches.size() > recentLaunchLimit) m_recentLaunches.resize(recentLaunchLimit);
    emit recentLaunchesChanged();
    return outcome;
}

void PhoneLauncher::setLastLine(const QString& line) {
    if (m_lastLaunched == line) return;
    m_lastLaunched = line;
    emit lastLaunchedChanged();
}

bool PhoneLauncher::takeLaunch(PhoneDialogue::Budget& budget) {
    const auto now = m_clock.now();
    while (!m_launchTimes.empty() && now - m_launchTimes.front() >= std::chrono::minutes(1))
        m_launchTimes.pop_front();
    if (budget.launches == 0 || m_launchTimes.size() >= PhoneDialogue::launchesPerMinute) {
        ++budget.skippedLaunches;
        return false;
    }
    --budget.launches;
    m_launchTimes.push_back(now);
    return true;
}

NotificationAction PhoneLauncher::reopening(const RecentLaunch& launch) {
    if (!m_reopen) return {};
    // The notification may be clicked long after, when this launcher is gone.
    const QPointer<PhoneLauncher> self(this);
    NotificationAction action{"Open Again", [self, launch] {
                                  if (self && self->m_reopen) self->m_reopen(launch);
                              }};
    // A click starts nothing: a second agent only when the button is chosen. A terminal window
    // cannot be raised from here, so only a tmux window is attached to.
    if (!launch.windowId.isEmpty() && m_attach) {
        action.clickLabel = "Attach";
        action.onClick = [self, launch] {
            if (self && self->m_attach) self->m_attach(launch);
        };
    }
    return action;
}

void PhoneLauncher::note(const std::string& sentence, const std::optional<std::string>& prompt,
                         NotificationAction action) {
    if (!m_settings.isOn(Setting::notifyOnPhoneLaunches)) return;
    const auto body = UnicodeText::shortened(prompt.value_or(std::string()), notifiedPromptLength);
    if (!m_notifier || !m_notifier->notify(sentence, body, std::move(action)))
        emit notificationUnshown(QString::fromStdString(sentence), QString::fromStdString(body));
}

} // namespace ovramac
