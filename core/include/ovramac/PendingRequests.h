#pragma once

#include "ovramac/AgentSignal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// The permission requests that wait for an answer from the phone, oldest first. A request goes
// when it is answered, when its session moves on (answered at the desk), or when its wait ends.
// Times are seconds since the epoch.
class PendingRequests {
public:
    struct Request {
        std::uint64_t id = 0;
        // The launch the request came from (the one its token belongs to).
        std::string launch;
        std::string projectPath;
        AgentSignal signal;
        std::int64_t askedAt = 0;
        std::int64_t expiresAt = 0;

        bool operator==(const Request&) const = default;
    };

    // Adds an answerable request and gives its id. A newer request of the same session replaces
    // an older one: an agent asks one thing at a time.
    std::uint64_t add(std::string launch, std::string projectPath, AgentSignal signal, std::int64_t now,
                      std::int64_t waitSeconds);

    // Takes the request out to answer it; nothing when it has gone (answered, withdrawn, expired).
    std::optional<Request> take(std::uint64_t id, std::int64_t now);

    // Withdraws what `signal` says has passed: a movedOn, finished, failed or sessionEnded of the
    // same launch and session (an OpenCode reply names its request). Gives what was withdrawn.
    std::vector<Request> withdraw(const std::string& launch, const AgentSignal& signal);
    // Withdraws every request of a launch that ended.
    std::vector<Request> withdrawLaunch(const std::string& launch);

    // Removes and gives the requests whose wait ended by `now`.
    std::vector<Request> expire(std::int64_t now);

    // The requests still waiting at `now`, oldest first.
    std::vector<Request> waiting(std::int64_t now) const;

private:
    std::vector<Request> m_requests;
    std::uint64_t m_nextId = 1;
};

} // namespace ovramac
