#include "ovramac/LaunchRequest.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/UnicodeText.h"

namespace ovramac {

std::string LaunchRequest::toolDisplayName() const {
    if (const auto known = SupportedAgentTool::fromRawValue(tool)) return std::string(known->displayName());
    return UnicodeText::capitalizedWords(tool);
}

} // namespace ovramac
