#pragma once

#include "ovramac/SupportedAgentTool.h"

#include <QString>
#include <vector>

namespace ovramac {

// Tool lists as the panel shows them.
struct ToolNames {
    // The display names in list order, joined by ", ".
    static QString joined(const std::vector<SupportedAgentTool>& tools);
};

} // namespace ovramac
