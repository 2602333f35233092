#pragma once

#include "ovramac/platform/ToolFallbacks.h"

namespace ovramac {

// macOS: Antigravity and the Grok Build app (or Cursor) opened with `open -a` from
// /Applications, when the tool's command is not on PATH.
class MacToolFallbacks final : public ToolFallbacks {
public:
    std::optional<std::string> openLine(std::string_view toolId) const override;
    std::vector<std::string> applications(std::string_view toolId) const override;
};

} // namespace ovramac
