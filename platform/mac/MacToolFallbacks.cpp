/*
 * Maps a tool id to a shell line that opens its app and to places to look for it; unknown ids give
 * nullopt or an empty list.
 */
#include "ovramac/platform/mac/MacToolFallbacks.h"

namespace ovramac {

std::optional<std::string> MacToolFallbacks::openLine(std::string_view toolId) const {
    if (toolId == "antigravity") return "open -a Antigravity .";
    // The quotes keep the two-word app name one argument.
    if (toolId == "grok-build") return "open -a 'Grok Build' .";
    return std::nullopt;
}

std::vector<std::string> MacToolFallbacks::applications(std::string_view toolId) const {
    if (toolId == "antigravity") return {"/Applications/Antigravity.app"};
    if (toolId == "grok-build") return {"/Applications/Cursor.app", "/Applications/Grok Build.app"};
    return {};
}

} // namespace ovramac
