#pragma once

#include "ovramac/AgentRequestCommand.h"
#include "ovramac/ApprovedProject.h"
#include "ovramac/PendingRequests.h"
#include "ovramac/PhoneDialogue.h"

#include <QObject>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ovramac {

class AgentFollower;
class AgentSignals;

// What the phone says to the agents' own requests: "allow" or "deny" one, or "what's waiting".
// An answer goes back through the agent's own channel (its hook's reply, its reply call), never
// as keys. Main thread only.
class AgentRequests final : public QObject {
    Q_OBJECT
public:
    // A request that went without the phone's answer (answered at the desk, timed out) is still
    // told as gone for this long, the newest few.
    static constexpr std::int64_t goneToldSeconds = 10 * 60;
    static constexpr std::size_t goneKept = 10;

    AgentRequests(AgentSignals& hub, AgentFollower& follower, QObject* parent = nullptr);

    // Whether a request waits that `asked` (its project and tool, where it names them) is about.
    bool waitsFor(const AgentRequestCommand& asked) const;
    // What the phone hears of `asked`, once it is done, within the answer's and the minute's
    // follow actions.
    PhoneDialogue::Answer answer(const AgentRequestCommand& asked,
                                 const std::vector<ApprovedProject>& approvedProjects,
                                 PhoneDialogue::Budget& budget);

private:
    PhoneDialogue::Answer decide(const AgentRequestCommand& asked,
                                 const std::vector<ApprovedProject>& approvedProjects,
                                 PhoneDialogue::Budget& budget);
    PhoneDialogue::Answer whatWaits(const std::vector<ApprovedProject>& approvedProjects,
                                    PhoneDialogue::Budget& budget);
    struct Gone {
        PendingRequests::Request request;
        std::int64_t at;
        bool timedOut;
    };
    // Notes the requests that went since the last change without the phone's answer.
    void noteGone();
    // The newest request `asked` is about that went lately, taken out: it is told once.
    std::optional<Gone> takeGone(const AgentRequestCommand& asked);

    AgentSignals& m_hub;
    AgentFollower& m_follower;
    std::vector<PendingRequests::Request> m_waiting;
    std::deque<Gone> m_gone;
    // The request the phone is answering now: its going is no news.
    std::uint64_t m_answering = 0;
};

} // namespace ovramac
