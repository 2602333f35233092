#include "ovramac/PendingRequests.h"

#include <algorithm>
#include <utility>

namespace ovramac {

namespace {

using Request = PendingRequests::Request;

template <class Pred> std::vector<Request> removeWhere(std::vector<Request>& requests, Pred pred) {
    std::vector<Request> removed;
    std::erase_if(requests, [&](Request& request) {
        if (!pred(request)) return false;
        removed.push_back(std::move(request));
        return true;
    });
    return removed;
}

bool passes(const AgentSignal& signal) {
    switch (signal.kind) {
    case AgentSignal::Kind::movedOn:
    case AgentSignal::Kind::finished:
    case AgentSignal::Kind::failed:
    case AgentSignal::Kind::sessionEnded:
        return true;
    case AgentSignal::Kind::asksPermission:
    case AgentSignal::Kind::waitingForInput:
        return false;
    }
    return false;
}

} // namespace

std::uint64_t PendingRequests::add(std::string launch, std::string projectPath, AgentSignal signal,
                                   std::int64_t now, std::int64_t waitSeconds) {
    std::erase_if(m_requests, [&](const Request& request) {
        return request.launch == launch && request.signal.sessionId == signal.sessionId;
    });
    const auto id = m_nextId++;
    // Added in time order, so the vector stays oldest first.
    m_requests.push_back(Request{.id = id,
                                 .launch = std::move(launch),
                                 .projectPath = std::move(projectPath),
                                 .signal = std::move(signal),
                                 .askedAt = now,
                                 .expiresAt = now + waitSeconds});
    return id;
}

std::optional<Request> PendingRequests::take(std::uint64_t id, std::int64_t now) {
    auto taken = removeWhere(m_requests, [&](const Request& request) { return request.id == id; });
    if (taken.empty() || taken.front().expiresAt <= now) return std::nullopt;
    return std::move(taken.front());
}

std::vector<Request> PendingRequests::withdraw(const std::string& launch, const AgentSignal& signal) {
    if (!passes(signal)) return {};
    return removeWhere(m_requests, [&](const Request& request) {
        if (request.launch != launch || request.signal.sessionId != signal.sessionId) return false;
        // An OpenCode reply names the request it answered; others in the session still wait.
        return signal.requestId.empty() || signal.requestId == request.signal.requestId;
    });
}

std::vector<Request> PendingRequests::withdrawLaunch(const std::string& launch) {
    return removeWhere(m_requests, [&](const Request& request) { return request.launch == launch; });
}

std::vector<Request> PendingRequests::expire(std::int64_t now) {
    return removeWhere(m_requests, [&](const Request& request) { return request.expiresAt <= now; });
}

std::vector<Request> PendingRequests::waiting(std::int64_t now) const {
    std::vector<Request> still;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(still),
                 [&](const Request& request) { return request.expiresAt > now; });
    return still;
}

} // namespace ovramac
