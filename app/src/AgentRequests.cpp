/*
 * Answers what the phone asks about agents' permission requests: which ones wait, and an allow or
 * a refusal for one of them. The hub holds the live requests, while this object keeps a copy of
 * the last list it saw and compares the two on requestsChanged to learn which left without its
 * doing. Those are remembered for a while, so that an answer that comes too late can be told what
 * became of its request. answer() is the way in: it takes an action from the budget, checks that
 * following is on, then lists or decides.
 */
#include "ovramac/app/AgentRequests.h"

#include "ovramac/FollowCommand.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AgentSignals.h"

#include <algorithm>

namespace ovramac {
namespace {

using Request = PendingRequests::Request;

// A project or tool left unsaid matches anything, so a command that names neither is about every
// request. One that names only Codex matches Codex requests in any folder.
bool isAbout(const Request& request, const AgentRequestCommand& asked) {
    return (!asked.project || asked.project->path == request.projectPath) &&
           (!asked.tool || *asked.tool == request.signal.tool);
}

} // namespace

AgentRequests::AgentRequests(AgentSignals& hub, AgentFollower& follower, QObject* parent)
    : QObject(parent), m_hub(hub), m_follower(follower) {
    connect(&m_hub, &AgentSignals::requestsChanged, this, &AgentRequests::noteGone);
}

void AgentRequests::noteGone() {
    auto waiting = m_hub.waiting();
    for (auto& before : m_waiting) {
        const bool still = std::any_of(waiting.begin(), waiting.end(),
                                       [&](const Request& request) { return request.id == before.id; });
        // The request decide() is answering leaves the hub during that call and lands here too.
        // Without this check it would be kept as gone, and a later question told that it was
        // answered at the Mac.
        if (still || before.id == m_answering) continue;
        // Worked out before the next line moves `before` away. With an expiry of 100, a request
        // missed at 100 has timed out, and one missed at 99 has not.
        const bool timedOut = before.expiresAt <= m_follower.now();
        m_gone.push_back({std::move(before), m_follower.now(), timedOut});
        if (m_gone.size() > goneKept) m_gone.pop_front();
    }
    m_waiting = std::move(waiting);
}

std::optional<AgentRequests::Gone> AgentRequests::takeGone(const AgentRequestCommand& asked) {
    const auto now = m_follower.now();
    // Newest first, so the request that left last is the one told. It is also removed, so asking
    // again does not bring the same news twice.
    for (auto gone = m_gone.rbegin(); gone != m_gone.rend(); ++gone) {
        if (now - gone->at >= goneToldSeconds || !isAbout(gone->request, asked)) continue;
        auto taken = std::move(*gone);
        // A reverse iterator's base() is one past its element, so the base of the next one is the
        // element itself. The erase ends the use of these iterators, hence the return right after.
        m_gone.erase(std::next(gone).base());
        return taken;
    }
    return std::nullopt;
}

bool AgentRequests::waitsFor(const AgentRequestCommand& asked) const {
    if (!m_follower.isFollowing()) return false;
    const auto waiting = m_hub.waiting();
    return std::any_of(waiting.begin(), waiting.end(),
                       [&](const Request& request) { return isAbout(request, asked); });
}

PhoneDialogue::Answer AgentRequests::answer(const AgentRequestCommand& asked,
                                            const std::vector<ApprovedProject>& approvedProjects,
                                            PhoneDialogue::Budget& budget) {
    // Taken before anything else, so questions that end in a mere status cost an action as well.
    if (!m_follower.takeAction(budget)) return PhoneDialogue::forTooManyFollowActions(budget);
    const bool following = m_follower.isFollowing();
    // A place that was not recognised is answered with the status, so no request is decided on a
    // misheard name.
    if (!following || !asked.unknownPlace.empty())
        return PhoneDialogue::forFollow({FollowCommand::Kind::status, asked.project, asked.tool, {}},
                                        following, approvedProjects, budget);
    if (asked.kind == AgentRequestCommand::Kind::whatsWaiting) return whatWaits(approvedProjects, budget);
    return decide(asked, approvedProjects, budget);
}

PhoneDialogue::Answer AgentRequests::decide(const AgentRequestCommand& asked,
                                            const std::vector<ApprovedProject>& approvedProjects,
                                            PhoneDialogue::Budget& budget) {
    auto waiting = m_hub.waiting();
    std::erase_if(waiting, [&](const Request& request) { return !isAbout(request, asked); });
    const auto nameOf = [&](const Request& request) {
        return m_follower.projectNameFor(request.launch, request.projectPath, approvedProjects);
    };
    const auto goneFor = [&](const Request& request, bool timedOut) {
        return PhoneDialogue::forRequestGone(timedOut ? PhoneDialogue::RequestGone::timedOut
                                                      : PhoneDialogue::RequestGone::answeredOnTheMac,
                                             request.signal, nameOf(request), budget);
    };
    if (waiting.empty()) {
        if (const auto gone = takeGone(asked)) return goneFor(gone->request, gone->timedOut);
        return PhoneDialogue::forNoRequest(budget);
    }
    // Nothing is decided while several match: with two waiting, a bare "allow" gets the question
    // which one, and naming the project can narrow it to one.
    if (waiting.size() > 1) {
        std::vector<PhoneDialogue::Waiting> which;
        for (const auto& request : waiting)
            which.push_back({request.signal, nameOf(request)});
        return PhoneDialogue::forWhichRequest(which, budget);
    }
    // Refers into the local copy, so it can still be read once the hub has dropped the request.
    const auto& request = waiting.front();
    const bool allow = asked.kind == AgentRequestCommand::Kind::allow;
    m_answering = request.id;
    const auto answered = m_hub.answer(request.id, PermissionAnswer{allow});
    m_answering = 0;
    if (answered == AgentSignals::Answered::answered)
        return PhoneDialogue::forRequestAnswered(request.signal, nameOf(request), allow, budget);
    // Gone between the look and the answer: its wait over by now, or else the desk answered first.
    return goneFor(request, request.expiresAt <= m_follower.now());
}

PhoneDialogue::Answer AgentRequests::whatWaits(const std::vector<ApprovedProject>& approvedProjects,
                                               PhoneDialogue::Budget& budget) {
    struct Entry {
        std::int64_t at;
        PhoneDialogue::Waiting waiting;
    };
    std::vector<Entry> entries;
    for (const auto& request : m_hub.waiting())
        entries.push_back({request.askedAt,
                           {request.signal, m_follower.projectNameFor(request.launch, request.projectPath,
                                                                      approvedProjects)}});
    for (const auto& [agent, said] : m_follower.waitingForInput())
        entries.push_back({said.at, {said.signal, AgentFollower::projectNameOf(agent, approvedProjects)}});
    // Oldest first. Stable, so at equal times the permission requests, added first, stay ahead of
    // agents waiting for input.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& one, const Entry& other) { return one.at < other.at; });
    std::vector<PhoneDialogue::Waiting> waiting;
    for (auto& entry : entries)
        waiting.push_back(std::move(entry.waiting));
    return PhoneDialogue::forWaiting(waiting, budget);
}

} // namespace ovramac
