#pragma once

#include "ovramac/platform/AgentLabels.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ovramac {

// One followed agent's window as the multiplexer lists it. Every text in it came from the
// multiplexer and the labels stored there: untrusted.
struct AgentWindow {
    // The multiplexer's own id for the window ("@3"): what every action on it targets.
    std::string id;
    AgentLabels labels;
    // When the agent's command ended, seconds since the epoch; nothing while it runs.
    std::optional<std::int64_t> finishedAt;
    // When the window last printed anything, seconds since the epoch.
    std::int64_t lastOutputAt = 0;
    // The process of the window's pane (its shell) and its terminal, as tmux names them.
    std::int64_t panePid = 0;
    std::string paneTty = {};

    bool operator==(const AgentWindow&) const = default;
};

} // namespace ovramac
