#pragma once

#include "ovramac/AgentNotice.h"
#include "ovramac/FollowedLaunch.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/platform/AgentProcess.h"
#include "ovramac/platform/AgentWindow.h"
#include "ovramac/platform/ListedPane.h"
#include "ovramac/platform/PaneSigns.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// The agents the phone follows, as the last listing of their windows showed them and as this run
// saw them end, and the notices they are due. Times are seconds since the epoch.
class FollowedAgents {
public:
    // An agent that printed nothing for this long while it runs is waiting.
    static constexpr std::int64_t silenceSeconds = 60;
    // At most one notice per agent in this long.
    static constexpr std::int64_t noticeSpacingSeconds = 5 * 60;
    // Windows seen to have gone are remembered, newest first, up to this many.
    static constexpr std::size_t goneKept = 20;

    // The followed agents among `panes`: each launch of `launches` whose pane is listed with the
    // same id and first process, newest first. A pane no launch names is none of them, whatever it
    // runs or is called.
    static std::vector<AgentWindow> joined(const std::vector<FollowedLaunch>& launches,
                                           const std::vector<ListedPane>& panes);
    // `window` as its agent's process tells it at `now`: starting, running, finished or never
    // started.
    static void apply(AgentWindow& window, const AgentProcess& process, std::int64_t now);
    // What names one agent across listings: a pane id is reused once the multiplexer restarts.
    static std::string identity(const AgentWindow& agent);

    // Takes a fresh listing made at `now`. A window gone since the last listing counts as finished
    // at `now`. Gives the notices due: for an agent that ended since the last listing, and for one
    // silent for `silenceSeconds` while it runs, once per silence; never more than one per agent
    // per `noticeSpacingSeconds`. The first listing of a run announces nothing that happened before.
    std::vector<AgentNotice> update(const std::vector<AgentWindow>& listed, std::int64_t now);

    // However quiet the agents, a listing at least this often finds windows opened or closed
    // elsewhere.
    static constexpr std::int64_t listingSeconds = 2 * 60;

    // Whether a listing at `now` could show anything new: none was made yet, or long ago; a
    // running agent's pane (as `signs` tells it without a listing) has ended its command, gone,
    // or cannot be told; one has just become silent long enough to be waiting; or a notice that had
    // to wait has its turn. Otherwise the last listing still holds.
    bool wantsListing(const std::function<std::optional<PaneSigns>(const AgentWindow&)>& signs,
                      std::int64_t now) const;

    // Every agent known, the newest start first.
    const std::vector<AgentWindow>& agents() const { return m_agents; }
    // The agent the phone means in the project at `projectPath`: of `tool` when one is named, the
    // most recently started otherwise; nothing when there is none.
    const AgentWindow* find(const std::string& projectPath, std::optional<SupportedAgentTool> tool) const;

private:
    struct Told {
        std::optional<std::int64_t> lastNoticeAt;
        // The silence last told, by when it began; a new silence begins with new output.
        std::optional<std::int64_t> silenceToldFrom;
        bool finishedTold = false;
    };

    std::vector<AgentWindow> m_agents;
    std::map<std::string, Told> m_told;
    bool m_listedBefore = false;
    std::int64_t m_listedAt = 0;
};

} // namespace ovramac
