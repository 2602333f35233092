#pragma once

#include "ovramac/SupportedAgentTool.h"

#include <string>

namespace ovramac {

// One folder the user has approved for agents, with the tool used there when a command names none.
struct ApprovedProject {
    std::string id;          // identity within the list; a random UUID for folders added from the menu
    std::string name;        // display name
    std::string path;        // absolute folder path, as the folder picker reported it
    std::string defaultTool; // a tool id as text; not validated on load

    // The tool a launch without one starts here: Claude Code when `defaultTool` names none.
    SupportedAgentTool launchedTool() const { return SupportedAgentTool::launchedFor(defaultTool); }

    bool operator==(const ApprovedProject&) const = default;
};

} // namespace ovramac
