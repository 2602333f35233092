#include "ovramac/SessionCommandParser.h"

#include "ovramac/LowercasedText.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ovramac {
namespace {

constexpr std::string_view autoLaunchMarker = "[AUTO_LAUNCH]";
// ASCII without CR LF: one user-perceived character per byte.
constexpr std::size_t autoLaunchMarkerCharacters = autoLaunchMarker.size();

// Whole-word phrases for the wording test; the order does not change the answer.
constexpr std::array<std::string_view, 9> recognitionPhrases{
    "start",       "launch",          "open",          "spin up", "kick off", "create",
    "new session", "start a session", "start session",
};

// Phrases `parse` accepts; no leading space, so "restart" counts as "start ".
constexpr std::array<std::string_view, 7> commandPhrases{
    "start ", "launch ", "open ", "spin up ", "kick off ", "new session ", "run ",
};

// Tried in this order, not in text order: the long phrases first, so "and ask it to" is cut
// whole, and the bare " to " before the bare " and ".
constexpr std::array<std::string_view, 8> promptSeparators{
    " and ask it to ",
    " and get it to ",
    " and tell it to ",
    " and have it ",
    " and just get it to ",
    " and just ",
    " to ",
    " and ",
};

// Upper-casing never turns another character into "[", so only text that starts with one can
// carry the marker, and the rest is spared the case mapping.
bool startsWithMarker(std::string_view trimmed) {
    return trimmed.starts_with('[') && UnicodeText::uppercased(trimmed).starts_with(autoLaunchMarker);
}

// The steps of normalizeSpokenText after lower-casing, from `lowered` into `out`; the two may
// be the same string.
void collapseSeparators(std::string_view lowered, std::string& out) {
    std::size_t length = 0;
    bool pendingSpace = false;
    out.resize(std::max(out.size(), lowered.size()));
    for (char c : lowered) {
        if (c == ' ' || c == '-' || c == '_') {
            pendingSpace = length > 0;
            continue;
        }
        if (pendingSpace) out[length++] = ' ';
        pendingSpace = false;
        out[length++] = c;
    }
    out.resize(length);
}

void normalizeInto(std::string_view text, std::string& out) {
    // Both steps work in `out` itself: no copy of the text is made.
    UnicodeText::lowercaseInto(text, out);
    collapseSeparators(out, out);
}

// Which byte pairs occur in a text, hashed into a small set. A name whose pairs are not all in
// the set of the command text cannot occur in it, which rules out most projects without a search.
struct BytePairs {
    std::array<std::uint64_t, 8> bits{};

    explicit BytePairs(std::string_view text = {}) {
        for (std::size_t i = 1; i < text.size(); ++i) {
            const unsigned hash =
                (static_cast<unsigned char>(text[i - 1]) * 31U + static_cast<unsigned char>(text[i])) % 512U;
            bits[hash / 64] |= std::uint64_t{1} << (hash % 64);
        }
    }
    bool within(const BytePairs& other) const {
        for (std::size_t w = 0; w < bits.size(); ++w)
            if (bits[w] & ~other.bits[w]) return false;
        return true;
    }
};

struct NormalizedName {
    std::string name;
    std::string normalized;
    BytePairs pairs;
};

// The normalised names of the project list last seen on this thread. The list seldom changes
// between messages, and normalising every name again would cost more than the rest of a parse;
// checking that the names are still the same is a plain comparison.
const std::vector<NormalizedName>& normalizedNames(const std::vector<ApprovedProject>& projects) {
    thread_local std::vector<NormalizedName> names;
    const bool same =
        std::equal(names.begin(), names.end(), projects.begin(), projects.end(),
                   [](const NormalizedName& n, const ApprovedProject& p) { return n.name == p.name; });
    if (!same) {
        names.resize(projects.size());
        for (std::size_t i = 0; i < projects.size(); ++i) {
            names[i].name = projects[i].name;
            normalizeInto(names[i].name, names[i].normalized);
            names[i].pairs = BytePairs(names[i].normalized);
        }
    }
    return names;
}

// The longest stored name that occurs in the text wins, the earlier project on a tie: the same
// as walking a stable longest-first copy of the list, without sorting it on every message.
const ApprovedProject* matchProject(std::string_view normalizedText,
                                    const std::vector<ApprovedProject>& projects) {
    const auto& names = normalizedNames(projects);
    const BytePairs textPairs(normalizedText);
    const ApprovedProject* best = nullptr;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const auto& name = names[i];
        if (name.normalized.empty() || !name.pairs.within(textPairs) ||
            !UnicodeText::contains(normalizedText, name.normalized))
            continue;
        const std::size_t length = UnicodeText::characterCount(projects[i].name);
        if (!best || length > bestLength) {
            best = &projects[i];
            bestLength = length;
        }
    }
    return best;
}

std::string resolveTool(const std::optional<SupportedAgentTool>& named, const ApprovedProject& project) {
    return std::string(named.value_or(project.launchedTool()).id());
}

std::optional<LaunchRequest> parseMarked(std::string_view trimmed,
                                         const std::vector<ApprovedProject>& projects) {
    auto body = std::string(
        UnicodeText::trimmed(UnicodeText::droppingCharacters(trimmed, autoLaunchMarkerCharacters)));
    if (body.empty() || projects.empty()) return std::nullopt;
    const auto normalized = SessionCommandParser::normalizeSpokenText(body);
    const ApprovedProject* project = matchProject(normalized, projects);
    if (!project) project = &projects.front();
    return LaunchRequest{resolveTool(SupportedAgentTool::fromSpoken(normalized), *project), *project,
                         std::move(body)};
}

struct FoundPrompt {
    std::string prompt;
    // Where the separator that gave the prompt starts in the lower text.
    std::size_t separatorAt;
};

// extractInitialPrompt with the lower text's way back to the original at hand.
std::optional<FoundPrompt> promptAfterSeparator(std::string_view trimmed, std::string_view lower,
                                                const LowercasedText& mapping) {
    for (const auto separator : promptSeparators) {
        const auto found = UnicodeText::find(lower, separator);
        if (found == std::string_view::npos) continue;
        const auto prompt =
            UnicodeText::trimmed(trimmed.substr(mapping.originalOffset(found + separator.size())));
        if (!prompt.empty()) return FoundPrompt{std::string(prompt), found};
    }
    return std::nullopt;
}

std::optional<LaunchRequest> parsePlain(std::string_view trimmed,
                                        const std::vector<ApprovedProject>& projects) {
    const LowercasedText lowered(trimmed);
    const auto& lower = lowered.text();
    bool hasCommandPhrase = false;
    for (const auto phrase : commandPhrases)
        hasCommandPhrase = hasCommandPhrase || UnicodeText::contains(lower, phrase);
    if (!hasCommandPhrase) return std::nullopt;

    // The normalised text of the trimmed one starts from its lower case, already at hand.
    std::string normalized;
    collapseSeparators(lower, normalized);
    const auto named = SupportedAgentTool::fromSpoken(normalized);
    auto found = promptAfterSeparator(trimmed, lower, lowered);
    // The project is named in the command, not in what the agent is asked to do: the words
    // before the prompt are searched first, the whole text only when they name none.
    const ApprovedProject* project = nullptr;
    if (found) {
        std::string command;
        collapseSeparators(lower.substr(0, found->separatorAt), command);
        project = matchProject(command, projects);
    }
    if (!project) project = matchProject(normalized, projects);
    if (!project) {
        if (!named || projects.empty() || SessionCommandParser::mentionsUnknownProject(normalized))
            return std::nullopt;
        project = &projects.front();
    }
    return LaunchRequest{resolveTool(named, *project), *project,
                         found ? std::optional<std::string>(std::move(found->prompt)) : std::nullopt};
}

} // namespace

bool SessionCommandParser::looksLikeLaunchCommand(std::string_view text) {
    const auto trimmed = UnicodeText::trimmed(text);
    if (startsWithMarker(trimmed)) return true;
    const auto lower = UnicodeText::lowercased(trimmed);
    for (const auto phrase : recognitionPhrases)
        if (UnicodeText::containsWords(lower, phrase)) return true;
    return false;
}

std::optional<LaunchRequest>
SessionCommandParser::parse(std::string_view text, const std::vector<ApprovedProject>& approvedProjects) {
    const auto trimmed = UnicodeText::trimmed(text);
    return startsWithMarker(trimmed) ? parseMarked(trimmed, approvedProjects)
                                     : parsePlain(trimmed, approvedProjects);
}

std::string SessionCommandParser::normalizeSpokenText(std::string_view text) {
    std::string normalized;
    normalizeInto(text, normalized);
    return normalized;
}

const ApprovedProject*
SessionCommandParser::projectNamedAtStart(std::string_view normalizedText,
                                          const std::vector<ApprovedProject>& approvedProjects) {
    const auto& names = normalizedNames(approvedProjects);
    const ApprovedProject* best = nullptr;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < approvedProjects.size(); ++i) {
        const auto& name = names[i].normalized;
        if (name.empty() || !normalizedText.starts_with(name) ||
            (normalizedText.size() > name.size() && normalizedText[name.size()] != ' '))
            continue;
        const std::size_t length = UnicodeText::characterCount(approvedProjects[i].name);
        if (!best || length > bestLength) {
            best = &approvedProjects[i];
            bestLength = length;
        }
    }
    return best;
}

namespace {

// Up to three words after the first "in" or "on", unless they name a tool rather than a place.
std::string placePhrase(std::string_view normalizedText) {
    auto place = UnicodeText::find(normalizedText, " in ");
    if (place == std::string_view::npos) place = UnicodeText::find(normalizedText, " on ");
    if (place == std::string_view::npos) return {};

    // Split at spaces only.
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

    for (const auto word : SupportedAgentTool::spokenNames())
        if (phrase == word ||
            (phrase.starts_with(word) && phrase.size() > word.size() && phrase[word.size()] == ' '))
            return {};
    return phrase;
}

} // namespace

bool SessionCommandParser::mentionsUnknownProject(std::string_view normalizedText) {
    return !placePhrase(normalizedText).empty();
}

std::optional<std::string> SessionCommandParser::unknownProjectWords(std::string_view normalizedText) {
    auto phrase = placePhrase(normalizedText);
    if (phrase.starts_with("the ")) phrase.erase(0, 4);
    if (phrase.empty() || phrase == "the") return std::nullopt;
    return phrase;
}

std::optional<std::string> SessionCommandParser::extractInitialPrompt(std::string_view trimmedText,
                                                                      std::string_view lowerText) {
    auto found = promptAfterSeparator(trimmedText, lowerText, LowercasedText(trimmedText));
    if (!found) return std::nullopt;
    return std::move(found->prompt);
}

} // namespace ovramac
