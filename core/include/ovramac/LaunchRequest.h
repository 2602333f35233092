#pragma once

#include "ovramac/ApprovedProject.h"

#include <optional>
#include <string>

namespace ovramac {

// One launch: which tool, in which approved folder, with which first instruction.
struct LaunchRequest {
    std::string tool;                         // a tool id, or any text a manual launch was given
    ApprovedProject project;                  // a copy, so later edits of the list do not change the request
    std::optional<std::string> initialPrompt; // absent differs from empty
    // Takes up the tool's last session in the folder, in the tool's own resume form; no prompt.
    bool resume = false;

    // A launch of `project` with `tool`, or its default tool without one: how every launch that
    // is not spoken is made.
    static LaunchRequest forProject(const ApprovedProject& project, std::optional<std::string> tool,
                                    std::optional<std::string> initialPrompt);

    // The tool that starts: Claude Code when `tool` names none.
    SupportedAgentTool launchedTool() const { return SupportedAgentTool::launchedFor(tool); }
    // The display name of the tool that starts: what every surface names, whatever `tool` says.
    std::string toolDisplayName() const;

    bool operator==(const LaunchRequest&) const = default;
};

} // namespace ovramac
