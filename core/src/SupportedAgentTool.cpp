/*
 * Keeps one constant table of the agent tools and answers every question about a tool from its
 * row: id, display name, executables and resume words. Ids from stored data are matched exactly,
 * while spoken text goes through a separate alias list searched by whole words. Both lead to the
 * same tool value, which then indexes the table. All the data is built at compile time, so the
 * returned spans and views stay valid for the whole run.
 */
#include "ovramac/SupportedAgentTool.h"

#include "ovramac/UnicodeText.h"

#include <array>
#include <utility>

namespace ovramac {
namespace {

struct ToolEntry {
    SupportedAgentTool tool;
    std::string_view id;
    std::string_view displayName;
    // Finding any one of these counts as installed, but the first is the command a resume runs for
    // tools other than Grok Build, so the order matters and the list must not be empty.
    std::span<const std::string_view> candidateBinaries;
    // Empty means the tool cannot resume, and a resume request then runs the ordinary launch line.
    std::span<const std::string_view> resumeArguments;
};

constexpr std::array<std::string_view, 1> claudeBinaries{"claude"};
constexpr std::array<std::string_view, 2> antigravityBinaries{"agy", "antigravity"};
constexpr std::array<std::string_view, 1> codexBinaries{"codex"};
// Grok Build ships under Cursor's executable names.
constexpr std::array<std::string_view, 3> grokBuildBinaries{"agent", "cursor-agent", "cursor"};
constexpr std::array<std::string_view, 1> geminiBinaries{"gemini"};
constexpr std::array<std::string_view, 1> opencodeBinaries{"opencode"};

// Each tool's own words for taking up its last session in the folder it starts in.
constexpr std::array<std::string_view, 1> continueLast{"--continue"};
// Each element is one shell word, joined unquoted after the program: "codex resume --last".
constexpr std::array<std::string_view, 2> codexResume{"resume", "--last"};
constexpr std::array<std::string_view, 2> geminiResume{"--resume", "latest"};

// Indexed by Case, so the table order is the catalog order.
constexpr std::array<ToolEntry, 6> catalog{{
    {SupportedAgentTool::claude, "claude", "Claude Code", claudeBinaries, continueLast},
    // Antigravity documents no way to take up a session from its command line.
    {SupportedAgentTool::antigravity, "antigravity", "Antigravity", antigravityBinaries, {}},
    {SupportedAgentTool::codex, "codex", "Codex", codexBinaries, codexResume},
    {SupportedAgentTool::grokBuild, "grok-build", "Grok Build", grokBuildBinaries, continueLast},
    {SupportedAgentTool::gemini, "gemini", "Gemini CLI", geminiBinaries, geminiResume},
    {SupportedAgentTool::opencode, "opencode", "OpenCode", opencodeBinaries, continueLast},
}};

// Expands to one element per catalog row, so the list of tools cannot drift from the table.
template <std::size_t... Index>
constexpr std::array<SupportedAgentTool, sizeof...(Index)> toolsOf(std::index_sequence<Index...>) {
    return {catalog[Index].tool...};
}

constexpr auto allTools = toolsOf(std::make_index_sequence<catalog.size()>{});

struct SpokenAlias {
    std::string_view words;
    SupportedAgentTool tool;
};

// Whole words only. The first alias found wins, so this order (not the position in the text)
// decides between tools, and "claude code" is tried before "claude".
constexpr std::array<SpokenAlias, 12> spokenAliases{{
    {"claude code", SupportedAgentTool::claude},
    {"claude", SupportedAgentTool::claude},
    {"antigravity", SupportedAgentTool::antigravity},
    {"anti gravity", SupportedAgentTool::antigravity},
    {"agy", SupportedAgentTool::antigravity},
    {"codex", SupportedAgentTool::codex},
    {"grok build", SupportedAgentTool::grokBuild},
    {"grok", SupportedAgentTool::grokBuild},
    {"cursor", SupportedAgentTool::grokBuild},
    {"gemini", SupportedAgentTool::gemini},
    {"opencode", SupportedAgentTool::opencode},
    {"open code", SupportedAgentTool::opencode},
}};

// Copied from the aliases so that a phrase such as "in claude code" is recognised as a tool and
// not taken for a project.
constexpr auto spokenWords = [] {
    std::array<std::string_view, spokenAliases.size()> words{};
    for (std::size_t i = 0; i < spokenAliases.size(); ++i)
        words[i] = spokenAliases[i].words;
    return words;
}();

// The index is not checked: a new Case needs its row at the matching position.
const ToolEntry& entry(SupportedAgentTool tool) {
    return catalog[static_cast<std::size_t>(tool.value())];
}

} // namespace

std::span<const SupportedAgentTool> SupportedAgentTool::allCases() {
    return allTools;
}

std::span<const std::string_view> SupportedAgentTool::spokenNames() {
    return spokenWords;
}

std::optional<SupportedAgentTool> SupportedAgentTool::fromRawValue(std::string_view rawValue) {
    for (const auto& e : catalog)
        if (e.id == rawValue) return e.tool;
    return std::nullopt;
}

// An unknown or empty id gives claude, so the caller always has a tool to launch.
SupportedAgentTool SupportedAgentTool::launchedFor(std::string_view rawValue) {
    return fromRawValue(rawValue).value_or(claude);
}

// Expects lower-case text with hyphens already turned into spaces, as the aliases are written.
// "use codex not claude" gives claude, whose alias is tried earlier.
std::optional<SupportedAgentTool> SupportedAgentTool::fromSpoken(std::string_view normalizedText) {
    for (const auto& alias : spokenAliases)
        if (UnicodeText::containsWords(normalizedText, alias.words)) return alias.tool;
    return std::nullopt;
}

std::string_view SupportedAgentTool::id() const {
    return entry(*this).id;
}

std::string_view SupportedAgentTool::displayName() const {
    return entry(*this).displayName;
}

std::span<const std::string_view> SupportedAgentTool::candidateBinaries() const {
    return entry(*this).candidateBinaries;
}

std::span<const std::string_view> SupportedAgentTool::resumeArguments() const {
    return entry(*this).resumeArguments;
}

} // namespace ovramac
