/*
 * Turns spoken text into a command that asks what is waiting, resumes a session, or allows or
 * denies a request. `parse` tries whole questions first, then the resume words, then the answer
 * words, and hands what follows a matched word to `target`, which reads a tool, a project or both
 * from it. `answerIn` covers an answer given inside a tell command, whose tool and project are
 * known already. Normalising words and naming tools and projects is left to FollowCommandParser,
 * so both parsers read them alike.
 */
#include "ovramac/AgentRequestCommandParser.h"

#include "ovramac/FollowCommandParser.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ovramac {
namespace {

using Kind = AgentRequestCommand::Kind;

// Longer words first, so "do not" is not read as "do" and "go ahead" wins over any shorter start.
constexpr std::array<std::pair<std::string_view, Kind>, 10> answerWords{{
    {"go ahead", Kind::allow},
    {"approve", Kind::allow},
    {"allow", Kind::allow},
    {"yes", Kind::allow},
    {"do not", Kind::deny},
    {"don\u2019t", Kind::deny},
    {"don't", Kind::deny},
    {"deny", Kind::deny},
    {"nope", Kind::deny},
    {"no", Kind::deny},
}};

// Compared with the whole utterance, not as a start, so "what is waiting for me" needs its own
// entry beside "what is waiting".
constexpr std::array<std::string_view, 6> waitingQuestions{"what is waiting", "what is waiting for me",
                                                           "what needs me",   "what needs my attention",
                                                           "what is pending", "anything waiting"};

// The trailing space makes a following word necessary: a bare "resume" matches nothing here and
// ends as no command.
constexpr std::array<std::string_view, 2> resumeWords{"continue ", "resume "};

std::string_view withoutEndMarks(std::string_view words) {
    return FollowCommandParser::withoutEndMarks(words);
}

std::optional<SupportedAgentTool> toolNamed(std::string_view words) {
    return FollowCommandParser::toolNamed(words);
}

const ApprovedProject* projectNamed(std::string_view place, const std::vector<ApprovedProject>& projects) {
    return FollowCommandParser::projectNamed(place, projects);
}

// What follows the command's word: nothing, "<tool> in <place>", "in <place>", "<place>" of an
// approved project, or "<tool>". Nothing fits any other words.
std::optional<AgentRequestCommand> target(Kind kind, std::string_view rest,
                                          const std::vector<ApprovedProject>& projects) {
    AgentRequestCommand command{kind, std::nullopt, std::nullopt, {}};
    if (rest.empty()) return command;
    std::string_view place;
    // "codex in shop" finds " in " at 5, so the tool is "codex" and the place starts at 9, "shop".
    // The split counts only when a tool stands before it; otherwise a project with " in " in its
    // name can still match whole. Projects are tried before tools, so a name shared by both means
    // the project.
    if (rest.starts_with("in ")) {
        place = rest.substr(3);
    } else if (const auto at = rest.find(" in ");
               at != std::string_view::npos && toolNamed(rest.substr(0, at))) {
        command.tool = toolNamed(rest.substr(0, at));
        place = rest.substr(at + 4);
    } else if (const auto* project = projectNamed(rest, projects)) {
        command.project = *project;
        return command;
    } else if ((command.tool = toolNamed(rest))) {
        return command;
    } else {
        // Keeps ordinary speech from becoming an answer: "no idea" leaves "idea", which is no
        // denial unless it names a project or tool.
        return std::nullopt;
    }
    if (place.empty()) return std::nullopt;
    // A place that matches no approved project is kept as spoken, so the caller can tell it from
    // no place given.
    if (const auto* project = projectNamed(place, projects))
        command.project = *project;
    else
        command.unknownPlace = std::string(place);
    return command;
}

} // namespace

std::optional<AgentRequestCommand>
AgentRequestCommandParser::parse(std::string_view text,
                                 const std::vector<ApprovedProject>& approvedProjects) {
    const auto spoken = FollowCommandParser::spokenWords(text);
    const auto words = withoutEndMarks(spoken);
    if (std::find(waitingQuestions.begin(), waitingQuestions.end(), words) != waitingQuestions.end())
        return AgentRequestCommand{Kind::whatsWaiting, std::nullopt, std::nullopt, {}};
    for (const auto word : resumeWords) {
        if (!words.starts_with(word)) continue;
        auto command = target(Kind::resume, words.substr(word.size()), approvedProjects);
        // A session is taken up in a project, named or not approved.
        if (!command || (!command->project && command->unknownPlace.empty())) return std::nullopt;
        return command;
    }
    for (const auto& [word, kind] : answerWords) {
        if (!words.starts_with(word)) continue;
        const auto rest = words.substr(word.size());
        // The answer must end at a word boundary: "nobody" starts with "no" but leaves "body", so
        // it is passed over.
        if (!rest.empty() && rest.front() != ' ') continue;
        return target(kind, rest.empty() ? rest : rest.substr(1), approvedProjects);
    }
    return std::nullopt;
}

// The told text must be an answer word and nothing more; "yes and add tests" gives nothing here.
std::optional<AgentRequestCommand> AgentRequestCommandParser::answerIn(const FollowCommand& tell) {
    if (tell.kind != FollowCommand::Kind::tell) return std::nullopt;
    const auto spoken = FollowCommandParser::spokenWords(tell.text);
    const auto words = withoutEndMarks(spoken);
    for (const auto& [word, kind] : answerWords)
        if (words == word) return AgentRequestCommand{kind, tell.project, tell.tool, {}};
    return std::nullopt;
}

} // namespace ovramac
