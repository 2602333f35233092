#pragma once

#include "ovramac/platform/AgentLabels.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ovramac {

// One followed agent: the launch as it was kept, joined with its pane as the multiplexer lists it.
struct AgentWindow {
    enum class Phase {
        // Its shell reads its start-up files.
        starting,
        running,
        finished,
        // Its shell was replaced before it started the agent: no agent ever ran.
        notStarted,
    };

    // The multiplexer's id of the window ("@3"): what attaching targets.
    std::string id;
    AgentLabels labels = {};
    // When the agent ended, seconds since the epoch; nothing while it runs.
    std::optional<std::int64_t> finishedAt = {};
    // When the window last printed anything, seconds since the epoch.
    std::int64_t lastOutputAt = 0;
    // The process of the pane (the launch's shell) and its terminal, as tmux names them.
    std::int64_t panePid = 0;
    std::string paneTty = {};
    // The pane the agent runs in ("%4"): the only one ever read, typed into or interrupted.
    std::string paneId = {};
    Phase phase = Phase::running;
    // The launch's form reads the terminal (not a one-shot "run" or print form).
    bool takesAnswers = true;
    // Its window sends each key to every pane.
    bool sharesKeys = false;

    bool running() const { return phase == Phase::running; }
    bool operator==(const AgentWindow&) const = default;
};

} // namespace ovramac
