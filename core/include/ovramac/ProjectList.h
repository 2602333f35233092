#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/SupportedAgentTool.h"

#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// Edits of the approved project list that the menu and the command line share.
struct ProjectList {
    struct Lookup {
        std::optional<ApprovedProject> project;
        std::string error; // one line, when nothing was found
    };

    // By id first, then by name; a name that several projects carry names none of them.
    static Lookup find(const std::vector<ApprovedProject>& projects, const std::string& nameOrId);
    // The record a new folder gets: named after its last component, with `tool`, or else the first
    // installed tool, or else Claude Code. Nothing when the folder is approved already.
    static std::optional<ApprovedProject> newProject(const std::vector<ApprovedProject>& projects,
                                                     const std::string& path,
                                                     std::optional<SupportedAgentTool> tool,
                                                     const std::vector<SupportedAgentTool>& installedTools,
                                                     std::string id);
};

} // namespace ovramac
