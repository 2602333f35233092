#pragma once

#include "ovramac/AgentActivity.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/platform/ListedProcess.h"

#include <string_view>
#include <vector>

namespace ovramac {

class ProcessListing;

// Which agent tools are running now, from the process list.
struct LocalAgentDetector {
    // The tools with a process named like one of their executables, in catalog order. Empty when
    // the process list cannot be read.
    static std::vector<SupportedAgentTool> detectActiveTools(ProcessListing& processes);
    // The same from a listing with one command name or executable path per line.
    static std::vector<SupportedAgentTool> parseActiveTools(std::string_view processOutput);

    // The agent processes and their working directories, in the same one look at the process list
    // (directories are read only for processes named like an agent). Empty when the list cannot
    // be read.
    static AgentActivity detectActivity(ProcessListing& processes);
    // The same from listed processes, each name matched as a line of `parseActiveTools` is.
    static AgentActivity activityOf(const std::vector<ListedProcess>& processes);
};

} // namespace ovramac
