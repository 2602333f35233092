/*
 * Takes in what agents report about themselves, by hook calls or by a channel with its own answer
 * callback, and keeps permission requests open until they are answered, outdated or out of time. A
 * hook's token leads to its launch, its payload is parsed, and accept() does the rest for both
 * ways in. m_requests has the open requests and m_held the way to answer each, under the same id,
 * so the two must change together. releaseGone() drops held entries whose request has left, and
 * armExpiry() sets the one timer to the earliest end.
 */
#include "ovramac/app/AgentSignals.h"

#include "ovramac/AgentSignalParser.h"
#include "ovramac/AgentSignalSettings.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace ovramac {

namespace {

// Every request, whatever its wait: `waiting` counts only those still in time.
constexpr std::int64_t beforeAnyRequest = std::numeric_limits<std::int64_t>::min();

// A hook that waits for the phone's answer; any other only tells.
bool answerableHook(SupportedAgentTool tool, std::string_view event) {
    return (tool == SupportedAgentTool::claude || tool == SupportedAgentTool::codex) &&
           event == "PermissionRequest";
}

AgentSignalParser::Result parsed(SupportedAgentTool tool, std::string_view event, std::string_view payload) {
    // Codex hands its notify program the event as one argument of its own.
    if (tool == SupportedAgentTool::codex && event == "notify")
        return AgentSignalParser::codexNotify(payload);
    return AgentSignalParser::forTool(tool, payload);
}

} // namespace

AgentSignals::AgentSignals(RandomBytes random, const LoopClock& clock, std::function<std::int64_t()> now,
                           std::function<bool()> phoneLive, QObject* parent)
    : QObject(parent), m_random(std::move(random)), m_clock(clock), m_now(std::move(now)),
      m_phoneLive(std::move(phoneLive)) {
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &AgentSignals::expireDue);
}

AgentSignals::~AgentSignals() {
    // Hooks still waiting get an empty reply rather than none. The map is emptied first, so a
    // reply that reaches back finds nothing held.
    for (auto& [id, held] : std::exchange(m_held, {}))
        if (held.reply) held.reply({});
}

std::int64_t AgentSignals::secondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int AgentSignals::hookWaitSeconds(SupportedAgentTool tool, std::string_view event) {
    // One second under the figure in the settings in either case: a setting of 60 would give 59.
    if (!answerableHook(tool, event)) return AgentSignalSettings::tellingSeconds - 1;
    return (tool == SupportedAgentTool::claude ? AgentSignalSettings::claudePermissionSeconds
                                               : AgentSignalSettings::codexPermissionSeconds) -
           1;
}

std::string AgentSignals::issue(const std::string& launch, const std::string& projectPath,
                                SupportedAgentTool tool) {
    const auto random = m_random ? m_random(HookTokens::randomBytes) : std::vector<std::uint8_t>{};
    auto token = m_tokens.issue(launch, random);
    if (token.empty()) return {};
    // Issuing again for the same launch starts its record afresh, without its latest signal or
    // Codex thread. When no token came, the old record stays as it was.
    m_launches.insert_or_assign(launch, Launch{projectPath, tool, std::nullopt, {}});
    return token;
}

void AgentSignals::forget(const std::string& launch) {
    // Token and record go before any reply is sent, so whatever a reply sets off already finds the
    // launch unknown.
    m_tokens.forget(launch);
    m_launches.erase(launch);
    if (m_requests.withdrawLaunch(launch).empty()) return;
    releaseGone();
    armExpiry();
    emit requestsChanged();
}

// Each path must either reply at once or leave the reply in m_held, since the hook's caller waits
// for it. An empty reply means there is no decision to pass on.
void AgentSignals::takeHook(std::string_view token, SupportedAgentTool tool, std::string_view event,
                            std::string_view payload, HookReply reply) {
    const auto owner = m_tokens.launchFor(token);
    const auto* launch = std::get_if<std::string>(&owner);
    const auto known = launch ? m_launches.find(*launch) : m_launches.end();
    // A hook speaks only as the tool its launch started; OpenCode speaks through its own server.
    if (known == m_launches.end() || known->second.tool != tool || tool == SupportedAgentTool::opencode) {
        reply({});
        return;
    }
    auto result = parsed(tool, event, payload);
    auto* signal = std::get_if<AgentSignal>(&result);
    if (!signal) {
        reply({});
        return;
    }
    // The thread follows the session of the latest Codex hook, and a notify from another session
    // is dropped. After a hook from session A, a notify from B goes no further; before any hook
    // has named a session, a notify from any is taken.
    if (tool == SupportedAgentTool::codex && !signal->sessionId.empty()) {
        auto& thread = known->second.thread;
        if (event != "notify") {
            thread = signal->sessionId;
        } else if (!thread.empty() && thread != signal->sessionId) {
            reply({});
            return;
        }
    }
    // Only a hook that waits for an answer may hold one; a telling hook's request is the dialog's.
    signal->answerable = signal->answerable && answerableHook(tool, event);
    std::optional<Held> held;
    // The reply is copied, not moved, because the line below still needs it when accept() does not
    // hold the request.
    if (signal->answerable) held = Held{reply, {}, tool};
    if (!accept(*launch, std::move(*signal), std::move(held))) reply({});
}

void AgentSignals::takeSignal(const std::string& launch, AgentSignal signal,
                              std::function<void(PermissionAnswer)> answerBack) {
    // A launch that never had a token is recorded at its first signal, with an empty project path.
    if (!m_launches.contains(launch)) m_launches.emplace(launch, Launch{{}, signal.tool, std::nullopt, {}});
    signal.answerable = signal.answerable && static_cast<bool>(answerBack);
    std::optional<Held> held;
    if (signal.answerable) held = Held{{}, std::move(answerBack), signal.tool};
    accept(launch, std::move(signal), std::move(held));
}

// The launch must be recorded already, or at() throws; both callers see to that. Returns true only
// if the request is now held, and the reply with it.
bool AgentSignals::accept(const std::string& launch, AgentSignal signal, std::optional<Held> held) {
    auto& state = m_launches.at(launch);
    // Withdrawn before the new request is added, so a signal cannot withdraw the request it
    // brings.
    bool changed = !m_requests.withdraw(launch, signal).empty();
    bool holding = false;
    if (signal.kind == AgentSignal::Kind::asksPermission && held) {
        if (const auto wait = waitFor(signal.tool, static_cast<bool>(held->reply)); wait > 0) {
            const auto id = m_requests.add(launch, state.projectPath, signal, m_now(), wait);
            m_held.insert_or_assign(id, std::move(*held));
            holding = changed = true;
        } else {
            // Not held: only the terminal can answer it.
            signal.answerable = false;
        }
    }
    // Stored once `answerable` is settled, so latest() does not offer a request nobody holds. It
    // is also the last use of `state`: the replies and signals below may lead to the launch being
    // forgotten.
    state.latest = signal;
    if (changed) {
        // An older request of the same session was replaced, or others passed: their replies go.
        releaseGone();
        armExpiry();
    }
    const auto launchName = QString::fromStdString(launch);
    // Sent ahead of `signalled`, so its receivers already know the new list of requests.
    if (changed) emit requestsChanged();
    emit signalled(launchName, signal);
    return holding;
}

// Zero means the request is not to be held. Otherwise the margin makes the wait end before the
// full permission time: 60 seconds with a margin of 5 would give 55.
std::int64_t AgentSignals::waitFor(SupportedAgentTool tool, bool fromHook) const {
    if (!fromHook) return channelPermissionSeconds;
    if (tool == SupportedAgentTool::claude)
        return AgentSignalSettings::claudePermissionSeconds - replyMarginSeconds;
    // Codex's terminal cannot answer while its hook waits: with nobody on the phone, not at all.
    if (m_phoneLive && !m_phoneLive()) return 0;
    return AgentSignalSettings::codexPermissionSeconds - replyMarginSeconds;
}

AgentSignals::Answered AgentSignals::answer(std::uint64_t requestId, PermissionAnswer answer) {
    auto request = m_requests.take(requestId, m_now());
    // Taken out whether or not the request is still in time, and before any reply, so a reply that
    // reaches back cannot have the same entry answered twice.
    auto held = m_held.extract(requestId);
    if (!request) {
        // Its wait ended by the clock before the timer said so: it goes now.
        if (!held.empty() && held.mapped().reply) held.mapped().reply({});
        if (!held.empty()) emit requestsChanged();
        return Answered::gone;
    }
    if (!held.empty()) {
        auto& how = held.mapped();
        // An answer with no output for this tool goes out as an empty reply, so the hook is still
        // released.
        if (how.reply) how.reply(answer.hookOutput(how.tool).value_or(std::string()));
        if (how.answerBack) how.answerBack(answer);
    }
    armExpiry();
    emit requestsChanged();
    return Answered::answered;
}

std::vector<PendingRequests::Request> AgentSignals::waiting() const {
    return m_requests.waiting(m_now());
}

std::optional<AgentSignal> AgentSignals::latest(const std::string& launch) const {
    const auto found = m_launches.find(launch);
    // Empty both for an unknown launch and for one that has not signalled yet; speaks() tells them
    // apart.
    if (found == m_launches.end()) return std::nullopt;
    return found->second.latest;
}

bool AgentSignals::speaks(const std::string& launch) const {
    return m_launches.contains(launch);
}

void AgentSignals::releaseGone() {
    // Overdue requests still count here: they leave through expireDue() or answer(), which also
    // tell the listeners.
    const auto still = m_requests.waiting(beforeAnyRequest);
    std::vector<HookReply> gone;
    std::erase_if(m_held, [&](auto& entry) {
        if (std::ranges::any_of(still, [&](const auto& request) { return request.id == entry.first; }))
            return false;
        // An entry with only an answerBack is dropped without a call.
        if (entry.second.reply) gone.push_back(std::move(entry.second.reply));
        return true;
    });
    // Replied after the bookkeeping: a reply may reach back into this object.
    for (auto& reply : gone)
        reply({});
}

void AgentSignals::armExpiry() {
    const auto requests = m_requests.waiting(beforeAnyRequest);
    if (requests.empty()) {
        m_expiry.stop();
        return;
    }
    const auto next = std::ranges::min(requests, {}, &PendingRequests::Request::expiresAt).expiresAt;
    // An end already past gives 0, not a negative time: 100 at 103 fires at once, 130 at 100 in 30
    // seconds.
    const auto seconds = std::max<std::int64_t>(0, next - m_now());
    m_clock.start(m_expiry, std::chrono::seconds(seconds));
}

void AgentSignals::expireDue() {
    // The timer can fire with nothing over yet, for instance after the system clock was set back.
    // It is single-shot, so it must be started again.
    if (m_requests.expire(m_now()).empty()) {
        armExpiry();
        return;
    }
    releaseGone();
    armExpiry();
    emit requestsChanged();
}

} // namespace ovramac
