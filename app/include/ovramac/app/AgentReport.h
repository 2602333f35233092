#pragma once

#include "ovramac/platform/AgentWindow.h"

#include <string>

namespace ovramac {

// One followed agent as the lists show it: its window, its project's name and what it shows last.
struct AgentReport {
    AgentWindow agent;
    std::string projectName;
    // Empty once the agent has finished.
    std::string lastLine;

    bool operator==(const AgentReport&) const = default;
};

} // namespace ovramac
