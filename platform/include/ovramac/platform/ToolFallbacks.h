#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// What this platform opens for a tool whose command is not on PATH: its desktop application, on
// macOS. Elsewhere there is none, and a launch runs the tool's command alone.
class ToolFallbacks {
public:
    virtual ~ToolFallbacks() = default;

    // The shell line that opens the application of the tool with id `toolId` on the current
    // folder; nothing when the platform has none for it.
    virtual std::optional<std::string> openLine(std::string_view toolId) const = 0;
    // Where that application may be installed: one of these present counts the tool as installed.
    virtual std::vector<std::string> applications(std::string_view toolId) const = 0;

    // A platform without any.
    static const ToolFallbacks& none();
};

inline const ToolFallbacks& ToolFallbacks::none() {
    class None final : public ToolFallbacks {
    public:
        std::optional<std::string> openLine(std::string_view) const override { return std::nullopt; }
        std::vector<std::string> applications(std::string_view) const override { return {}; }
    };
    static const None fallbacks;
    return fallbacks;
}

} // namespace ovramac
