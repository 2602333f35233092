#include "ovramac/FollowedAgents.h"

#include <algorithm>
#include <set>

namespace ovramac {
namespace {

bool isSilent(const AgentWindow& agent, std::int64_t now) {
    return agent.running() && now - agent.lastOutputAt >= FollowedAgents::silenceSeconds;
}

} // namespace

std::string FollowedAgents::identity(const AgentWindow& agent) {
    return agent.paneId + '\n' + std::to_string(agent.panePid) + '\n' +
           std::to_string(agent.labels.startedAt);
}

std::vector<AgentWindow> FollowedAgents::joined(const std::vector<FollowedLaunch>& launches,
                                                const std::vector<ListedPane>& panes) {
    std::vector<AgentWindow> windows;
    std::set<std::string> taken;
    for (const auto& launch : launches) {
        const auto pane = std::find_if(panes.begin(), panes.end(), [&](const ListedPane& listed) {
            return listed.paneId == launch.paneId && listed.panePid == launch.panePid;
        });
        // Two launches can name one pane only when the file was written by hand: the newest holds.
        if (pane == panes.end() || !taken.insert(pane->paneId).second) continue;
        AgentWindow window;
        window.id = pane->windowId;
        window.paneId = pane->paneId;
        window.labels = launch.labels;
        window.finishedAt = pane->deadAt;
        if (pane->dead && !window.finishedAt) window.finishedAt = pane->lastOutputAt;
        window.lastOutputAt = pane->lastOutputAt;
        window.panePid = pane->panePid;
        window.paneTty = pane->paneTty;
        window.phase = pane->dead ? AgentWindow::Phase::finished : AgentWindow::Phase::starting;
        window.takesAnswers = launch.takesAnswers;
        window.sharesKeys = pane->sharesKeys;
        windows.push_back(std::move(window));
    }
    std::stable_sort(windows.begin(), windows.end(), [](const AgentWindow& a, const AgentWindow& b) {
        return a.labels.startedAt > b.labels.startedAt;
    });
    return windows;
}

void FollowedAgents::apply(AgentWindow& window, const AgentProcess& process, std::int64_t now) {
    using State = AgentProcess::State;
    using Phase = AgentWindow::Phase;
    switch (process.state) {
    case State::starting:
        window.phase = window.finishedAt ? Phase::finished : Phase::starting;
        return;
    case State::running:
        window.phase = window.finishedAt ? Phase::finished : Phase::running;
        return;
    case State::ended:
        window.phase = Phase::finished;
        if (!window.finishedAt) window.finishedAt = now;
        return;
    case State::replaced:
        // No agent ever ran: nothing finished, and nothing is told.
        window.phase = Phase::notStarted;
        window.finishedAt.reset();
        return;
    }
}

std::vector<AgentNotice> FollowedAgents::update(const std::vector<AgentWindow>& listed, std::int64_t now) {
    std::set<std::string> listedKeys;
    for (const auto& seen : listed)
        listedKeys.insert(identity(seen));
    std::vector<AgentWindow> gone;
    for (const auto& agent : m_agents) {
        if (listedKeys.contains(identity(agent))) continue;
        gone.push_back(agent);
        if (!gone.back().finishedAt) gone.back().finishedAt = now;
    }
    std::stable_sort(gone.begin(), gone.end(), [](const AgentWindow& a, const AgentWindow& b) {
        return *a.finishedAt != *b.finishedAt ? *a.finishedAt > *b.finishedAt
                                              : a.labels.startedAt > b.labels.startedAt;
    });
    if (gone.size() > goneKept) gone.resize(goneKept);

    std::vector<AgentWindow> known = listed;
    known.insert(known.end(), gone.begin(), gone.end());
    std::stable_sort(known.begin(), known.end(), [](const AgentWindow& a, const AgentWindow& b) {
        return a.labels.startedAt > b.labels.startedAt;
    });

    std::vector<AgentNotice> notices;
    std::map<std::string, Told> told;
    for (const auto& agent : known) {
        const auto key = identity(agent);
        const auto before = m_told.find(key);
        Told entry = before == m_told.end() ? Told{} : before->second;
        if (!m_listedBefore) {
            // What the first listing shows happened before this run began to follow.
            entry.finishedTold = agent.finishedAt.has_value();
            if (isSilent(agent, now)) entry.silenceToldFrom = agent.lastOutputAt;
            told[key] = entry;
            continue;
        }
        // A clock set back would otherwise hold every notice until it caught up.
        const bool spaced = !entry.lastNoticeAt || now - *entry.lastNoticeAt >= noticeSpacingSeconds ||
                            now < *entry.lastNoticeAt;
        if (agent.finishedAt) {
            // The phone must learn that the agent ended: a notice too soon waits for its turn.
            if (!entry.finishedTold && spaced) {
                entry.finishedTold = true;
                entry.lastNoticeAt = now;
                notices.push_back({AgentNotice::Kind::finished, agent});
            }
        } else if (isSilent(agent, now) && entry.silenceToldFrom != agent.lastOutputAt) {
            // One silence is told once or not at all: a later one is news again.
            entry.silenceToldFrom = agent.lastOutputAt;
            if (spaced) {
                entry.lastNoticeAt = now;
                notices.push_back({AgentNotice::Kind::waiting, agent});
            }
        }
        told[key] = entry;
    }

    m_agents = std::move(known);
    m_told = std::move(told);
    m_listedBefore = true;
    m_listedAt = now;
    return notices;
}

bool FollowedAgents::wantsListing(const std::function<std::optional<PaneSigns>(const AgentWindow&)>& signs,
                                  std::int64_t now) const {
    // A clock set back counts as long ago.
    if (!m_listedBefore || now - m_listedAt >= listingSeconds || now < m_listedAt) return true;
    for (const auto& agent : m_agents) {
        const auto told = m_told.find(identity(agent));
        if (agent.phase == AgentWindow::Phase::notStarted) continue;
        if (agent.finishedAt) {
            if (told == m_told.end() || told->second.finishedTold) continue;
            const auto& last = told->second.lastNoticeAt;
            if (!last || now - *last >= noticeSpacingSeconds || now < *last) return true;
            continue;
        }
        const auto seen = signs(agent);
        if (!seen || seen->gone || !seen->busy) return true;
        // Quiet since the later of its last output as listed and its terminal's last write: once
        // that has lasted a silence, and no listing came after, one tells whether it is waiting.
        const auto quietSince = std::max(agent.lastOutputAt, seen->writtenAt.value_or(agent.lastOutputAt));
        if (now - quietSince >= silenceSeconds && m_listedAt < quietSince + silenceSeconds) return true;
    }
    return false;
}

const AgentWindow* FollowedAgents::find(const std::string& projectPath,
                                        std::optional<SupportedAgentTool> tool) const {
    // The agents are kept newest start first: the first that fits is the most recent.
    const auto match = std::find_if(m_agents.begin(), m_agents.end(), [&](const AgentWindow& agent) {
        return agent.labels.projectPath == projectPath && (!tool || agent.labels.tool == tool->rawValue());
    });
    return match == m_agents.end() ? nullptr : &*match;
}

} // namespace ovramac
