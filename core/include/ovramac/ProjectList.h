#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/SupportedAgentTool.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// Edits of the approved project list that the menu and the command line share.
struct ProjectList {
    struct Lookup {
        std::optional<ApprovedProject> project;
        std::string error; // one line, when nothing was found
    };

    // A folder path or a name the app can act on: UTF-8 without a NUL, which would cut the path
    // short where the system reads it and so name another folder.
    static bool isUsableText(std::string_view text);
    static bool isUsable(const ApprovedProject& project) {
        return isUsableText(project.path) && isUsableText(project.name);
    }
    // Why a folder whose path is not usable text is not approved, naming it.
    static std::string unusablePathRefusal(std::string_view path);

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
