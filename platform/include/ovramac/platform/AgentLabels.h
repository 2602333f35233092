#pragma once

#include <cstdint>
#include <string>

namespace ovramac {

// What a followed agent's window carries, so that whoever lists the windows later (a restarted
// app, the command line) knows which project and tool it runs, and since when.
struct AgentLabels {
    std::string projectName;
    std::string projectPath;
    // A tool id ("claude").
    std::string tool;
    // Seconds since the epoch.
    std::int64_t startedAt = 0;

    bool operator==(const AgentLabels&) const = default;
};

} // namespace ovramac
