#include "ovramac/SessionCommandParser.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/UnicodeText.h"

#include <array>

namespace ovramac {
namespace {

constexpr std::string_view autoLaunchMarker = "[AUTO_LAUNCH]";
constexpr std::size_t autoLaunchMarkerCharacters = 13;

// Whole-word phrases for the wording test; the order does not change the answer.
constexpr std::array<std::string_view, 9> recognitionPhrases{
    " start ", " launch ", " open ", " spin up ", " kick off ", " create ", " new session ", " start a session ",
    " start session ",
};

// Phrases `parse` accepts; no leading space, so "restart" counts as "start ".
constexpr std::array<std::string_view, 7> commandPhrases{
    "start ", "launch ", "open ", "spin up ", "kick off ", "new session ", "run ",
};

// Words after "in" or "on" that name a tool rather than a place.
constexpr std::array<std::string_view, 12> toolWords{
    "claude", "claude code", "antigravity", "anti gravity", "agy", "codex",
    "grok", "grok build", "cursor", "gemini", "opencode", "open code",
};

// Tried in this order, not in text order: the long phrases first, so "and ask it to" is cut
// whole, and the bare " to " before the bare " and ".
constexpr std::array<std::string_view, 8> promptSeparators{
    " and ask it to ", " and get it to ", " and tell it to ", " and have it ",
    " and just get it to ", " and just ", " to ", " and ",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Upper-casing never turns another character into "[", so only text that starts with one can
// carry the marker, and the rest is spared the case mapping.
bool startsWithMarker(std::string_view trimmed) {
    return trimmed.starts_with('[') && UnicodeText::uppercased(trimmed).starts_with(autoLaunchMarker);
}

// normalizeSpokenText after the lower-casing step.
std::string normalizeLowered(std::string_view lowered) {
    std::string normalized;
    normalized.reserve(lowered.size());
    for (char c : lowered) {
        if (c == '-' || c == '_') c = ' ';
        if (c == ' ' && (normalized.empty() || normalized.back() == ' ')) continue;
        normalized += c;
    }
    if (!normalized.empty() && normalized.back() == ' ') normalized.pop_back();
    return normalized;
}

// The longest stored name that occurs in the text wins, the earlier project on a tie: the same
// as walking a stable longest-first copy of the list, without sorting it on every message.
const ApprovedProject* matchProject(std::string_view normalizedText, const std::vector<ApprovedProject>& projects) {
    const ApprovedProject* best = nullptr;
    std::size_t bestLength = 0;
    std::string name;
    for (const auto& project : projects) {
        name = SessionCommandParser::normalizeSpokenText(project.name);
        if (name.empty() || !contains(normalizedText, name)) continue;
        const std::size_t length = UnicodeText::characterCount(project.name);
        if (!best || length > bestLength) {
            best = &project;
            bestLength = length;
        }
    }
    return best;
}

std::string resolveTool(const std::optional<SupportedAgentTool>& named, const ApprovedProject& project) {
    if (named) return std::string(named->id());
    if (const auto fallback = SupportedAgentTool::fromRawValue(project.defaultTool))
        return std::string(fallback->id());
    return std::string(SupportedAgentTool::claude.id());
}

std::optional<LaunchRequest> parseMarked(std::string_view trimmed, const std::vector<ApprovedProject>& projects) {
    auto body = UnicodeText::trimmed(UnicodeText::droppingCharacters(trimmed, autoLaunchMarkerCharacters));
    if (body.empty() || projects.empty()) return std::nullopt;
    const auto normalized = SessionCommandParser::normalizeSpokenText(body);
    const ApprovedProject* project = matchProject(normalized, projects);
    if (!project) project = &projects.front();
    return LaunchRequest{resolveTool(SupportedAgentTool::fromSpoken(normalized), *project), *project,
                         std::move(body)};
}

std::optional<LaunchRequest> parsePlain(std::string_view trimmed, const std::vector<ApprovedProject>& projects) {
    const auto lower = UnicodeText::lowercased(trimmed);
    bool hasCommandPhrase = false;
    for (const auto phrase : commandPhrases) hasCommandPhrase = hasCommandPhrase || contains(lower, phrase);
    if (!hasCommandPhrase) return std::nullopt;

    // The normalised text of the trimmed one starts from its lower case, already at hand.
    const auto normalized = normalizeLowered(lower);
    const auto named = SupportedAgentTool::fromSpoken(normalized);
    const ApprovedProject* project = matchProject(normalized, projects);
    if (!project) {
        if (!named || projects.empty() || SessionCommandParser::mentionsUnknownProject(normalized))
            return std::nullopt;
        project = &projects.front();
    }
    return LaunchRequest{resolveTool(named, *project), *project,
                         SessionCommandParser::extractInitialPrompt(trimmed, lower)};
}

} // namespace

bool SessionCommandParser::looksLikeLaunchCommand(std::string_view text) {
    const auto trimmed = UnicodeText::trimmed(text);
    if (startsWithMarker(trimmed)) return true;
    const auto padded = " " + UnicodeText::lowercased(trimmed) + " ";
    for (const auto phrase : recognitionPhrases)
        if (contains(padded, phrase)) return true;
    return false;
}

std::optional<LaunchRequest> SessionCommandParser::parse(std::string_view text,
                                                         const std::vector<ApprovedProject>& approvedProjects) {
    const auto trimmed = UnicodeText::trimmed(text);
    return startsWithMarker(trimmed) ? parseMarked(trimmed, approvedProjects)
                                     : parsePlain(trimmed, approvedProjects);
}

std::string SessionCommandParser::normalizeSpokenText(std::string_view text) {
    return normalizeLowered(UnicodeText::lowercased(text));
}

bool SessionCommandParser::mentionsUnknownProject(std::string_view normalizedText) {
    auto place = normalizedText.find(" in ");
    if (place == std::string_view::npos) place = normalizedText.find(" on ");
    if (place == std::string_view::npos) return false;

    // Up to three words after the place word, split at spaces only.
    std::string phrase;
    std::string_view rest = normalizedText.substr(place + 4);
    for (int words = 0; words < 3 && !rest.empty();) {
        const auto space = rest.find(' ');
        const auto word = rest.substr(0, space);
        if (!word.empty()) {
            if (!phrase.empty()) phrase += ' ';
            phrase += word;
            ++words;
        }
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }

    for (const auto word : toolWords)
        if (phrase == word || (phrase.starts_with(word) && phrase.size() > word.size() && phrase[word.size()] == ' '))
            return false;
    return !phrase.empty();
}

std::optional<std::string> SessionCommandParser::extractInitialPrompt(std::string_view trimmedText,
                                                                      std::string_view lowerText) {
    for (const auto separator : promptSeparators) {
        const auto found = lowerText.find(separator);
        if (found == std::string_view::npos) continue;
        const auto start = UnicodeText::offsetBeforeLowercasing(trimmedText, found + separator.size());
        auto prompt = UnicodeText::trimmed(trimmedText.substr(start));
        if (!prompt.empty()) return prompt;
    }
    return std::nullopt;
}

} // namespace ovramac
