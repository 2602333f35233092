#pragma once

#include "ovramac/platform/AgentWindows.h"

#include <string>
#include <vector>

namespace ovramac::testing {

// Agent windows as the test sets them; notes every action in one line each.
class FakeAgentWindows final : public AgentWindows {
public:
    bool available = true;
    Listing listing;
    std::string shown;
    // What typing and interrupting answer.
    Result acts = Result::ok();
    // False: every window is gone, and none can be attached to.
    bool windowsThere = true;
    mutable std::vector<std::string> calls;

    bool isAvailable() const override { return available; }
    Listing list() const override {
        calls.push_back("list");
        return listing;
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
    std::optional<ProgramLine> attachLine(const std::string& id) const override {
        if (!windowsThere) return std::nullopt;
        return ProgramLine{"/usr/bin/tmux", {"attach", id}};
    }

    // A window of `tool` in `path`, started at `startedAt`, last printing at `lastOutputAt`.
    static AgentWindow window(std::string id, std::string name, std::string path, std::string tool,
                              std::int64_t startedAt, std::int64_t lastOutputAt,
                              std::optional<std::int64_t> finishedAt = std::nullopt) {
        return {std::move(id),
                {std::move(name), std::move(path), std::move(tool), startedAt},
                finishedAt,
                lastOutputAt};
    }
};

} // namespace ovramac::testing
