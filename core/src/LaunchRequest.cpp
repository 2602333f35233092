#include "ovramac/LaunchRequest.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/UnicodeText.h"

namespace ovramac {

LaunchRequest LaunchRequest::forProject(const ApprovedProject& project, std::optional<std::string> tool,
                                        std::optional<std::string> initialPrompt) {
    auto chosen = tool ? std::move(*tool) : project.defaultTool;
    return {std::move(chosen), project, std::move(initialPrompt)};
}

std::string LaunchRequest::toolDisplayName() const {
    if (const auto known = SupportedAgentTool::fromRawValue(tool)) return std::string(known->displayName());
    return UnicodeText::capitalizedWords(tool);
}

} // namespace ovramac
