/*
 * Turns one sentence heard from the phone into the calls to send back, launching a coding agent
 * where it asks for one. replyTo tries the parsers in a fixed order: requests about agents, then
 * questions or lines for a running agent, then launches. Launches and resumes both end in
 * launched, which takes a slot from the limits before it starts anything. What the phone is told
 * is also shown on this computer through note. The coroutines may outlive this object, so each
 * looks at its QPointer after waiting and before touching members again.
 */
#include "ovramac/app/PhoneLauncher.h"

#include "ovramac/AgentRequestCommandParser.h"
#include "ovramac/FollowCommandParser.h"
#include "ovramac/SessionCommandParser.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/UnicodeText.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AgentRequests.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/Launcher.h"
#include "ovramac/app/LoopClock.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/platform/Notifier.h"

#include <QPointer>

namespace ovramac {
namespace {

// How much of a prompt a notification shows, in user-perceived characters.
constexpr std::size_t notifiedPromptLength = 200;

} // namespace

PhoneLauncher::PhoneLauncher(const ProjectStore& projects, const AppSettings& settings, Launcher& launcher,
                             const LoopClock& clock, Notifier* notifier, AgentFollower& follower,
                             AgentRequests& requests, QObject* parent)
    : QObject(parent), m_projects(projects), m_settings(settings), m_launcher(launcher), m_clock(clock),
      m_notifier(notifier), m_follower(follower), m_requests(requests) {}

QCoro::Task<std::vector<PhoneDialogue::Call>> PhoneLauncher::replyTo(std::string spoken,
                                                                     PhoneDialogue::Budget& budget) {
    const QPointer<PhoneLauncher> self(this);
    const auto& projects = m_projects.projects();
    if (const auto asked = AgentRequestCommandParser::parse(spoken, projects)) {
        if (asked->kind == AgentRequestCommand::Kind::resume) co_return co_await resume(*asked, budget);
        if (asked->kind == AgentRequestCommand::Kind::whatsWaiting) {
            // An agent that spoke since the last listing may not be listed yet: the answer names it.
            auto listing = m_follower.relisted();
            // Other work runs while the listing is fetched, and this object may be gone
            // afterwards; the QPointer then reads null and an empty answer ends the coroutine
            // without touching a member.
            co_await std::move(listing);
            if (!self) co_return std::vector<PhoneDialogue::Call>{};
        }
        co_return noted(m_requests.answer(*asked, projects, budget));
    }
    // A question or a line for a running agent is never read as a launch; anything else is.
    if (const auto follow = FollowCommandParser::parse(spoken, projects)) {
        // "Tell Claude in web, yes." answers what that agent asks through its own channel; with nothing
        // asked it is a line like any other.
        if (const auto asked = AgentRequestCommandParser::answerIn(*follow);
            asked && m_requests.waitsFor(*asked))
            co_return noted(m_requests.answer(*asked, projects, budget));
        auto pending = m_follower.answer(*follow, projects, budget);
        auto answer = co_await std::move(pending);
        if (!self) co_return std::vector<PhoneDialogue::Call>{};
        co_return noted(std::move(answer));
    }
    // Reached only when neither earlier parser claimed the words, so a sentence that fails here
    // too gets the answer for unparsed speech and uses no launch.
    const auto request = SessionCommandParser::parse(spoken, projects);
    if (!request) {
        auto answer = PhoneDialogue::forUnparsed(spoken, projects, budget);
        // What the phone hears is shown on this computer too; here it names the project asked for,
        // where the phone's words named one.
        if (answer.said) {
            const auto words =
                SessionCommandParser::unknownProjectWords(SessionCommandParser::normalizeSpokenText(spoken));
            // For example, unknown words "blog" are shown here as "Not approved: blog"; without
            // such words the phone's own sentence is shown.
            note(words ? notApprovedNote(*words) : *answer.said, answer.prompt);
        }
        co_return std::move(answer.calls);
    }
    co_return co_await launched(*request, budget);
}

QCoro::Task<std::vector<PhoneDialogue::Call>> PhoneLauncher::resume(AgentRequestCommand asked,
                                                                    PhoneDialogue::Budget& budget) {
    if (!asked.project) co_return noted(PhoneDialogue::forNotApproved(m_projects.projects(), budget));
    // With no tool named, nullopt is passed on and request.launchedTool() gives the tool that the
    // check below is made against.
    auto request = LaunchRequest::forProject(
        *asked.project, asked.tool ? std::optional<std::string>(asked.tool->id()) : std::nullopt,
        std::nullopt);
    request.resume = true;
    // Checked before launched is called, so a tool that cannot resume costs neither a launch from
    // the budget nor a place in the minute's limit.
    if (!TerminalLauncher::canResume(request.launchedTool()))
        co_return noted(PhoneDialogue::forNoResume(request.launchedTool(), budget));
    co_return co_await launched(std::move(request), budget);
}

QCoro::Task<std::vector<PhoneDialogue::Call>> PhoneLauncher::launched(LaunchRequest request,
                                                                      PhoneDialogue::Budget& budget) {
    const QPointer<PhoneLauncher> self(this);
    // Over the limit, nothing is said for this sentence. takeLaunch has counted it in the budget,
    // which ServerLink hands to PhoneDialogue::afterAnswer once the whole server answer is
    // handled.
    if (!takeLaunch(budget)) co_return std::vector<PhoneDialogue::Call>{};
    const auto outcome = co_await m_launcher.launch(std::move(request), Launcher::Origin::phone);
    if (!self) co_return std::vector<PhoneDialogue::Call>{};
    auto answer = PhoneDialogue::forLaunch(outcome, budget);
    // Told here as this computer tells a launch, in the same words as the panel.
    const auto& recent = m_launcher.recentLaunches();
    // The reopening action needs a successful outcome and a non-empty list, as front() on an empty
    // one is undefined; otherwise the notification carries an empty action.
    if (answer.said)
        note(outcome.localSentence(), answer.prompt,
             outcome && !recent.empty() ? m_launcher.reopening(recent.front()) : NotificationAction{});
    co_return std::move(answer.calls);
}

std::vector<PhoneDialogue::Call> PhoneLauncher::noted(PhoneDialogue::Answer answer) {
    if (answer.said) note(*answer.said, std::nullopt);
    // A member of a local is not moved implicitly on return; without std::move the calls would be
    // copied.
    return std::move(answer.calls);
}

std::string PhoneLauncher::notApprovedNote(const std::string& words) {
    return "Not approved: " + words;
}

// Applies two limits: the budget's launches for the current answer, and launchesPerMinute over a
// sliding minute kept in m_launchTimes across answers. With launches at 0 s and 20 s, a request at
// 60 s drops the first time and still counts the second. A refusal records no time, while a
// granted launch counts even if it later fails.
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

// With the setting off nothing is shown and no signal is sent. Otherwise notificationUnshown is
// emitted when there is no notifier or notify returns false, so the text still reaches whoever
// listens.
void PhoneLauncher::note(const std::string& sentence, const std::optional<std::string>& prompt,
                         NotificationAction action) {
    if (!m_settings.isOn(Setting::notifyOnPhoneLaunches)) return;
    const auto body = UnicodeText::shortened(prompt.value_or(std::string()), notifiedPromptLength);
    if (!m_notifier || !m_notifier->notify(sentence, body, std::move(action)))
        emit notificationUnshown(QString::fromStdString(sentence), QString::fromStdString(body));
}

} // namespace ovramac
