/*
 * Builds the request to launch a tool in a project and gives that tool's display name.
 */
#include "ovramac/LaunchRequest.h"

#include "ovramac/SupportedAgentTool.h"

namespace ovramac {

LaunchRequest LaunchRequest::forProject(const ApprovedProject& project, std::optional<std::string> tool,
                                        std::optional<std::string> initialPrompt) {
    // The project's default applies only when no tool is passed; an empty string counts as passed.
    auto chosen = tool ? std::move(*tool) : project.defaultTool;
    return {std::move(chosen), project, std::move(initialPrompt)};
}

std::string LaunchRequest::toolDisplayName() const {
    return std::string(launchedTool().displayName());
}

} // namespace ovramac
