#pragma once

#include "ovramac/FollowedLaunch.h"
#include "ovramac/platform/AgentWindows.h"

#include <map>
#include <string>
#include <vector>

namespace ovramac::testing {

// Agent panes as the test sets them; notes every action in one line each. Each agent's pane id and
// pane process follow from its window id ("@4": "%4", 1004).
class FakeAgentWindows final : public AgentWindows {
public:
    bool available = true;
    std::vector<AgentWindow> agents;
    // Said by a listing instead of the panes, when set.
    std::string listError;
    std::string shown;
    // What typing and interrupting answer.
    Result acts = Result::ok();
    // False: every window is gone, and none can be attached to.
    bool windowsThere = true;
    // Each agent's process by pane id: unset, it runs in front, or has ended once finished.
    std::map<std::string, AgentProcess> processes;
    mutable std::vector<std::string> calls;

    static std::string paneOf(const std::string& windowId) { return "%" + windowId.substr(1); }
    static std::int64_t pidOf(const std::string& windowId) { return 1000 + std::stoll(windowId.substr(1)); }

    // What the launches of the agents kept, as the followed launches file holds them.
    std::vector<FollowedLaunch> launches() const {
        std::vector<FollowedLaunch> kept;
        for (const auto& agent : agents)
            kept.push_back({agent.labels, agent.id, paneOf(agent.id), pidOf(agent.id), agent.takesAnswers});
        return kept;
    }

    bool isAvailable() const override { return available; }
    Listing list() const override {
        calls.push_back("list");
        if (!listError.empty()) return {{}, listError};
        Listing listing;
        for (const auto& agent : agents) {
            ListedPane pane{paneOf(agent.id),
                            agent.id,
                            pidOf(agent.id),
                            "/dev/pts/9",
                            agent.finishedAt.has_value(),
                            agent.finishedAt,
                            agent.lastOutputAt,
                            agent.sharesKeys};
            listing.panes.push_back(std::move(pane));
        }
        return listing;
    }
    AgentProcess process(const AgentWindow& window, const AgentProcess*) const override {
        if (const auto set = processes.find(window.paneId); set != processes.end()) return set->second;
        if (window.finishedAt) return {AgentProcess::State::ended};
        return {AgentProcess::State::running, window.panePid + 1, 7, true};
    }
    std::optional<std::string> shownText(const std::string& id) const override {
        calls.push_back("show " + id);
        return shown;
    }
    Result typeLine(const std::string& id, const std::string& text) override {
        calls.push_back("type " + id + " " + text);
        return acts;
    }
    Result interrupt(const std::string& id) override {
        calls.push_back("interrupt " + id);
        return acts;
    }
    Result openShell(const std::string& id, const std::string& folder) override {
        calls.push_back("shell " + id + " " + folder);
        return acts;
    }
    std::optional<ProgramLine> attachLine(const std::string& id) const override {
        if (!windowsThere) return std::nullopt;
        return ProgramLine{"/usr/bin/tmux", {"attach", id}};
    }

    // A window of `tool` in `path`, started at `startedAt`, last printing at `lastOutputAt`.
    static AgentWindow window(std::string id, std::string name, std::string path, std::string tool,
                              std::int64_t startedAt, std::int64_t lastOutputAt,
                              std::optional<std::int64_t> finishedAt = std::nullopt) {
        return {std::move(id),
                {std::move(name), std::move(path), std::move(tool), startedAt, "0123abcd"},
                finishedAt,
                lastOutputAt};
    }
};

} // namespace ovramac::testing
