#pragma once

#include "ovramac/AgentSignal.h"
#include "ovramac/HookTokens.h"
#include "ovramac/PendingRequests.h"
#include "ovramac/PermissionAnswer.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/LoopClock.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// What the followed agents say themselves, through their hooks, notify programs and event
// streams: each launch's token, the signals of the launches that speak, and the permission
// requests that wait for the phone, each held open on the agent's own channel until it is
// answered, withdrawn or its wait ends. A request that goes unanswered gets an empty reply, so
// the agent's own prompt in its terminal decides. Main thread only.
class AgentSignals final : public QObject {
    Q_OBJECT
public:
    // `count` bytes from the platform's random source (fewer when it has none).
    using RandomBytes = std::function<std::vector<std::uint8_t>(std::size_t count)>;

    // A request is given up this long before the agent's own bound on its hook, so the hook
    // still hears the empty reply and ends by itself rather than being ended.
    static constexpr int replyMarginSeconds = 5;
    // How long OpenCode's request waits for the phone; its terminal dialog stays usable meanwhile.
    static constexpr int channelPermissionSeconds = 600;

    // `now` is seconds since the epoch, the time requests are kept in; `clock` starts the timer
    // that ends their waits. Without `phoneLive`, the phone counts as there.
    AgentSignals(RandomBytes random, const LoopClock& clock = LoopClock::real(),
                 std::function<std::int64_t()> now = &AgentSignals::secondsSinceEpoch,
                 std::function<bool()> phoneLive = {}, QObject* parent = nullptr);
    // Every reply still held is given empty: the agents' own prompts decide.
    ~AgentSignals() override;

    // A followed launch that can speak for itself: its token is made from the platform's random
    // source and kept in memory only. `launch` is the FollowedLaunch's 32-hex id. Empty when the
    // random source gave nothing: the launch then runs without a channel.
    std::string issue(const std::string& launch, const std::string& projectPath, SupportedAgentTool tool);
    // The launch ended (or its pane went): its hooks are refused and its requests withdrawn.
    void forget(const std::string& launch);

    // What the hook process prints back (Claude Code/Codex PermissionRequest reply JSON), or
    // empty for nothing. Called exactly once per hook message.
    using HookReply = std::function<void(std::string output)>;
    // One hook's message from the instance socket: token presented, tool, event name, the JSON the
    // agent handed its hook. A refused token or a payload that is no signal replies empty at once.
    // An answerable permission request holds `reply` until answered, withdrawn or its wait ends;
    // one that is not held (Codex's, with nobody on the phone) is signalled as not answerable.
    void takeHook(std::string_view token, SupportedAgentTool tool, std::string_view event,
                  std::string_view payload, HookReply reply);
    // A signal from a channel the app reads itself (OpenCode's event stream) for `launch`;
    // `answerBack` sends an answer through that channel (may be empty when it cannot answer).
    void takeSignal(const std::string& launch, AgentSignal signal,
                    std::function<void(PermissionAnswer)> answerBack = {});

    enum class Answered { answered, gone };
    // Answers a waiting request through the agent's own channel; `gone` when it was answered at
    // the desk, withdrawn or timed out meanwhile.
    Answered answer(std::uint64_t requestId, PermissionAnswer answer);
    // Waiting requests, oldest first.
    std::vector<PendingRequests::Request> waiting() const;
    // The newest signal of a launch (its state), if it has spoken.
    std::optional<AgentSignal> latest(const std::string& launch) const;
    // Whether a launch has a channel at all (a token issued / an event stream attached).
    bool speaks(const std::string& launch) const;

    // How long a hook of `tool` may wait for its reply before it gives up by itself, in seconds:
    // the agent's own bound on it less a second. Zero for a hook that only tells.
    static int hookWaitSeconds(SupportedAgentTool tool, std::string_view event);

    static std::int64_t secondsSinceEpoch();

signals:
    // Every accepted signal, after the requests were updated.
    void signalled(const QString& launch, const ovramac::AgentSignal& signal);
    // A request was added, answered, withdrawn or expired.
    void requestsChanged();

private:
    struct Launch {
        std::string projectPath;
        SupportedAgentTool tool;
        std::optional<AgentSignal> latest;
        // The thread its hooks speak for (Codex): a notification of another thread is a side
        // turn's, not the launch's.
        std::string thread;
    };
    // How a held request is answered: a hook's reply, or a channel's answer call.
    struct Held {
        HookReply reply;
        std::function<void(PermissionAnswer)> answerBack;
        SupportedAgentTool tool;
    };

    // Updates the requests and the launch's state from one accepted signal; `held` is how an
    // answerable request is answered. Gives whether the request was held (else the caller replies).
    bool accept(const std::string& launch, AgentSignal signal, std::optional<Held> held);
    // How long a request of `tool` waits for the phone now; zero: it is not held at all.
    std::int64_t waitFor(SupportedAgentTool tool, bool fromHook) const;
    // Gives every held reply whose request is no longer waiting an empty answer.
    void releaseGone();
    // Starts the timer for the next wait to end.
    void armExpiry();
    void expireDue();

    RandomBytes m_random;
    const LoopClock& m_clock;
    std::function<std::int64_t()> m_now;
    std::function<bool()> m_phoneLive;
    HookTokens m_tokens;
    PendingRequests m_requests;
    std::map<std::string, Launch> m_launches;
    std::map<std::uint64_t, Held> m_held;
    QTimer m_expiry;
};

} // namespace ovramac
