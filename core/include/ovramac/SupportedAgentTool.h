#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovramac {

// The closed catalog of the six agent tools the app can start, in catalog order.
class SupportedAgentTool {
public:
    enum class Case : std::uint8_t { claude, antigravity, codex, grokBuild, gemini, opencode };

    static const SupportedAgentTool claude;
    static const SupportedAgentTool antigravity;
    static const SupportedAgentTool codex;
    static const SupportedAgentTool grokBuild;
    static const SupportedAgentTool gemini;
    static const SupportedAgentTool opencode;

    constexpr explicit SupportedAgentTool(Case value) : m_case(value) {}

    // All six, in catalog order: every list of tools the app builds follows it.
    static std::span<const SupportedAgentTool> allCases();
    // Exact and case-sensitive: only the six ids name a tool.
    static std::optional<SupportedAgentTool> fromRawValue(std::string_view rawValue);
    // The tool a stored id starts: the one it names, and Claude Code for any text that names none.
    static SupportedAgentTool launchedFor(std::string_view rawValue);
    // The tool named in spoken text that is already normalised (lower case, single spaces).
    static std::optional<SupportedAgentTool> fromSpoken(std::string_view normalizedText);
    // Every name a tool is spoken by, in the order fromSpoken tries them.
    static std::span<const std::string_view> spokenNames();

    constexpr Case value() const { return m_case; }
    std::string_view id() const;
    std::string_view rawValue() const { return id(); }
    std::string_view displayName() const;
    // Executable names the tool may be installed or seen running under, in probing order.
    std::span<const std::string_view> candidateBinaries() const;
    // The arguments that start the tool on its last session in the folder it starts in
    // ("claude --continue", "codex resume --last"); none for a tool that has no such form.
    std::span<const std::string_view> resumeArguments() const;

    constexpr bool operator==(const SupportedAgentTool&) const = default;

private:
    Case m_case;
};

inline constexpr SupportedAgentTool SupportedAgentTool::claude{Case::claude};
inline constexpr SupportedAgentTool SupportedAgentTool::antigravity{Case::antigravity};
inline constexpr SupportedAgentTool SupportedAgentTool::codex{Case::codex};
inline constexpr SupportedAgentTool SupportedAgentTool::grokBuild{Case::grokBuild};
inline constexpr SupportedAgentTool SupportedAgentTool::gemini{Case::gemini};
inline constexpr SupportedAgentTool SupportedAgentTool::opencode{Case::opencode};

} // namespace ovramac

template <> struct std::hash<ovramac::SupportedAgentTool> {
    std::size_t operator()(const ovramac::SupportedAgentTool& tool) const noexcept {
        return std::hash<std::string_view>{}(tool.id());
    }
};
