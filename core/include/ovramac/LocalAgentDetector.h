#pragma once

#include "ovramac/SupportedAgentTool.h"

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
};

} // namespace ovramac
