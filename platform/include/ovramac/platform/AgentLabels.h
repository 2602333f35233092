#pragma once

#include <cstdint>
#include <string>

namespace ovramac {

// What a followed launch is kept with, so that whoever looks later (a restarted app, the command
// line) knows which project and tool it runs, since when, and which process is its agent.
struct AgentLabels {
    std::string projectName;
    std::string projectPath;
    // A tool id ("claude").
    std::string tool;
    // Seconds since the epoch.
    std::int64_t startedAt = 0;
    // Put in the agent's environment by its launch, and in no other process's: hex digits only.
    std::string token = {};

    bool operator==(const AgentLabels&) const = default;
};

} // namespace ovramac
