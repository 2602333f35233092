#include "ovramac/FollowCommandParser.h"

#include "ovramac/LowercasedText.h"
#include "ovramac/SessionCommandParser.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/UnicodeText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ovramac {
namespace {

using Kind = FollowCommand::Kind;

// The normalised text and the text it came from, to cut the line for an agent from the latter.
struct Spoken {
    std::string_view trimmed;
    std::string normalized;
};

std::optional<std::string_view> after(std::string_view words, std::string_view phrase) {
    if (!words.starts_with(phrase)) return std::nullopt;
    return words.substr(phrase.size());
}

std::string_view withoutEndMark(std::string_view words) {
    return FollowCommandParser::withoutEndMarks(words);
}

std::optional<SupportedAgentTool> toolNamed(std::string_view words) {
    return FollowCommandParser::toolNamed(words);
}

struct ToolAndPlace {
    SupportedAgentTool tool;
    std::string_view place;
};

// "<tool><joint><place>", where the tool is one of the six.
std::optional<ToolAndPlace> toolThenPlace(std::string_view words, std::string_view joint) {
    const auto at = words.find(joint);
    if (at == std::string_view::npos) return std::nullopt;
    const auto tool = toolNamed(words.substr(0, at));
    if (!tool) return std::nullopt;
    return ToolAndPlace{*tool, words.substr(at + joint.size())};
}

std::size_t normalizedLength(const ApprovedProject& project) {
    return SessionCommandParser::normalizeSpokenText(project.name).size();
}

const ApprovedProject* projectNamed(std::string_view place, const std::vector<ApprovedProject>& projects) {
    return FollowCommandParser::projectNamed(place, projects);
}

// A command about the project `place` names, all of it.
std::optional<FollowCommand> aboutProject(Kind kind, std::optional<SupportedAgentTool> tool,
                                          std::string_view place,
                                          const std::vector<ApprovedProject>& projects) {
    if (place.empty()) return std::nullopt;
    FollowCommand command{kind, std::nullopt, tool, {}};
    if (const auto* project = projectNamed(place, projects)) command.project = *project;
    return command;
}

// The original text after its first `count` words, words as normalising counts them.
std::string_view afterWords(std::string_view trimmed, std::size_t count) {
    const LowercasedText lowered(trimmed);
    const auto& lower = lowered.text();
    const auto separator = [](char c) { return c == ' ' || c == '-' || c == '_'; };
    std::size_t at = 0;
    for (std::size_t word = 0; word < count; ++word) {
        while (at < lower.size() && separator(lower[at]))
            ++at;
        while (at < lower.size() && !separator(lower[at]))
            ++at;
    }
    return UnicodeText::trimmed(trimmed.substr(lowered.originalOffset(at)));
}

// "<project> <text>": the line goes to the agent exactly as written, so it is cut from the
// original text, not from its normalised words.
std::optional<FollowCommand> tellTo(std::optional<SupportedAgentTool> tool, std::string_view rest,
                                    const Spoken& spoken, const std::vector<ApprovedProject>& projects) {
    if (rest.empty()) return std::nullopt;
    FollowCommand command{Kind::tell, std::nullopt, tool, {}};
    const auto* project = SessionCommandParser::projectNamedAtStart(rest, projects);
    if (!project) return command;
    const auto nameEnd =
        static_cast<std::size_t>(rest.data() - spoken.normalized.data()) + normalizedLength(*project);
    // Nothing to pass on: not a line for an agent.
    if (nameEnd >= spoken.normalized.size()) return std::nullopt;
    const auto words = static_cast<std::size_t>(
                           std::count(spoken.normalized.begin(), spoken.normalized.begin() + nameEnd, ' ')) +
                       1;
    command.text = std::string(afterWords(spoken.trimmed, words));
    if (command.text.empty()) return std::nullopt;
    command.project = *project;
    return command;
}

// Voice-to-text writes "what's" and "how's", with either apostrophe.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> contractions{{
    {"what's ", "what is "},
    {"what\u2019s ", "what is "},
    {"how's ", "how is "},
    {"how\u2019s ", "how is "},
}};

// The normalised words as voice-to-text punctuates them, read as if typed: a leading contraction
// spelt out, and a comma, colon or semicolon that ends a word dropped ("Tell Claude in web, yes",
// "Answer web: yes"). Dropping a mark inside a word's end keeps the count of words, by which the
// line for an agent is cut from the original text.
std::string spokenForm(std::string normalized) {
    for (const auto& [contracted, spelt] : contractions) {
        if (normalized.starts_with(contracted)) {
            normalized.replace(0, contracted.size(), spelt);
            break;
        }
    }
    std::string words;
    words.reserve(normalized.size());
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        const char c = normalized[i];
        const bool endsWord = i + 1 == normalized.size() || normalized[i + 1] == ' ';
        if ((c == ',' || c == ':' || c == ';') && endsWord && !words.empty() && words.back() != ' ') continue;
        words += c;
    }
    return words;
}

} // namespace

std::optional<FollowCommand>
FollowCommandParser::parse(std::string_view text, const std::vector<ApprovedProject>& approvedProjects) {
    Spoken spoken{UnicodeText::trimmed(text), {}};
    spoken.normalized = spokenWords(spoken.trimmed);
    const std::string_view words = spoken.normalized;

    if (const auto rest = after(words, "what is ")) {
        const auto asked = toolThenPlace(*rest, " doing in ");
        if (!asked) return std::nullopt;
        return aboutProject(Kind::status, asked->tool, withoutEndMark(asked->place), approvedProjects);
    }
    if (const auto rest = after(words, "how is ")) {
        if (const auto asked = toolThenPlace(*rest, " doing in "))
            return aboutProject(Kind::status, asked->tool, withoutEndMark(asked->place), approvedProjects);
        auto place = withoutEndMark(*rest);
        constexpr std::string_view going = " going";
        if (!place.ends_with(going)) return std::nullopt;
        place.remove_suffix(going.size());
        return aboutProject(Kind::status, std::nullopt, place, approvedProjects);
    }
    if (const auto rest = after(words, "is ")) {
        // "is claude done in web", "is web done"
        if (const auto asked = toolThenPlace(*rest, " done in "))
            return aboutProject(Kind::status, asked->tool, withoutEndMark(asked->place), approvedProjects);
        auto place = withoutEndMark(*rest);
        constexpr std::string_view done = " done";
        if (!place.ends_with(done)) return std::nullopt;
        place.remove_suffix(done.size());
        if (!projectNamed(place, approvedProjects)) return std::nullopt;
        return aboutProject(Kind::status, std::nullopt, place, approvedProjects);
    }
    if (const auto rest = after(words, "status of "))
        return aboutProject(Kind::status, std::nullopt, withoutEndMark(*rest), approvedProjects);
    if (const auto rest = after(words, "stop ")) {
        const auto asked = toolThenPlace(*rest, " in ");
        if (!asked) {
            // "stop web": the agent started last there. Only a project named whole, so that
            // "stop the server in web" is still read as words for a launch.
            const auto place = withoutEndMark(*rest);
            if (!projectNamed(place, approvedProjects)) return std::nullopt;
            return aboutProject(Kind::stop, std::nullopt, place, approvedProjects);
        }
        const auto place = withoutEndMark(asked->place);
        // "stop claude in web and start codex" goes on in words of its own: read as a launch.
        if (const auto* project = SessionCommandParser::projectNamedAtStart(place, approvedProjects);
            project && normalizedLength(*project) != place.size())
            return std::nullopt;
        return aboutProject(Kind::stop, asked->tool, place, approvedProjects);
    }
    if (const auto rest = after(words, "tell ")) {
        const auto asked = toolThenPlace(*rest, " in ");
        if (!asked) return std::nullopt;
        return tellTo(asked->tool, asked->place, spoken, approvedProjects);
    }
    if (const auto rest = after(words, "answer "))
        return tellTo(std::nullopt, *rest, spoken, approvedProjects);
    if (const auto rest = after(words, "reply to "))
        return tellTo(std::nullopt, *rest, spoken, approvedProjects);
    return std::nullopt;
}

std::string FollowCommandParser::spokenWords(std::string_view text) {
    return spokenForm(SessionCommandParser::normalizeSpokenText(UnicodeText::trimmed(text)));
}

std::string_view FollowCommandParser::withoutEndMarks(std::string_view words) {
    while (!words.empty() &&
           (words.back() == '?' || words.back() == '.' || words.back() == '!' || words.back() == ' '))
        words.remove_suffix(1);
    return words;
}

std::optional<SupportedAgentTool> FollowCommandParser::toolNamed(std::string_view words) {
    const auto names = SupportedAgentTool::spokenNames();
    if (std::find(names.begin(), names.end(), words) == names.end()) return std::nullopt;
    return SupportedAgentTool::fromSpoken(words);
}

const ApprovedProject*
FollowCommandParser::projectNamed(std::string_view place,
                                  const std::vector<ApprovedProject>& approvedProjects) {
    const auto* project = SessionCommandParser::projectNamedAtStart(place, approvedProjects);
    return project && normalizedLength(*project) == place.size() ? project : nullptr;
}

} // namespace ovramac
