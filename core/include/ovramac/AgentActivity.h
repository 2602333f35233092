#pragma once

#include "ovramac/SupportedAgentTool.h"

#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The agent processes running now and where each works, from one look at the process list.
struct AgentActivity {
    struct Agent {
        SupportedAgentTool tool;
        // Empty where the listing does not say.
        std::string workingDirectory;

        bool operator==(const Agent&) const = default;
    };

    // Every process named like one of a tool's executables, in listing order.
    std::vector<Agent> agents;

    // Each running tool once, in catalog order.
    std::vector<SupportedAgentTool> activeTools() const;
    // The tools with a process working in `folder` or below it, in catalog order.
    std::vector<SupportedAgentTool> toolsIn(std::string_view folder) const;

    // Whether `path` is `folder` or lies below it, by whole components: /a/web holds /a/web/src
    // but not /a/website. Both are absolute; a relative or empty one holds nothing.
    static bool isInside(std::string_view path, std::string_view folder);

    bool operator==(const AgentActivity&) const = default;
};

} // namespace ovramac
