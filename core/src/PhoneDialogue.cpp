#include "ovramac/PhoneDialogue.h"

#include "ovramac/SessionCommandParser.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/TerminalLauncher.h"

#include <algorithm>
#include <array>

namespace ovramac {
namespace {

// The session this computer speaks as in every call but "status", which names the project.
constexpr const char* macSession = "Mac";
constexpr int listenWaitSeconds = 15;

PhoneDialogue::Call tell(const std::string& sentence) {
    return {"tell", PhoneDialogue::tellArguments(sentence)};
}

// Spends one reply of the budget on `sentence`, when one is left.
PhoneDialogue::Answer toldIfAllowed(PhoneDialogue::Budget& budget, std::vector<PhoneDialogue::Call> calls,
                                    const std::string& sentence,
                                    const std::optional<std::string>& prompt = std::nullopt) {
    PhoneDialogue::Answer answer{std::move(calls), std::nullopt, std::nullopt};
    // With no reply left, the calls already gathered still go out, but said and prompt stay empty.
    // tells is tested before it is lowered, so it never drops below zero here.
    if (budget.tells == 0) return answer;
    --budget.tells;
    answer.calls.push_back(tell(sentence));
    answer.said = sentence;
    answer.prompt = prompt;
    return answer;
}

// "<Tool> in <project>". The tool comes from the window's labels, which anyone can set: one that
// names none of the six is still spoken of, without its name.
std::string agentIn(const AgentWindow& agent, const std::string& projectName) {
    const auto tool = SupportedAgentTool::fromRawValue(agent.labels.tool);
    return (tool ? std::string(tool->displayName()) : std::string("The agent")) + " in " + projectName;
}

std::string minutesAgo(std::int64_t seconds) {
    const auto minutes = seconds / 60;
    if (minutes < 1) return "less than a minute ago";
    if (minutes == 1) return "1 minute ago";
    return std::to_string(minutes) + " minutes ago";
}

} // namespace

nlohmann::json PhoneDialogue::presenceArguments() {
    return {{"session", macSession}};
}

nlohmann::json PhoneDialogue::listenArguments() {
    return {{"wait_seconds", listenWaitSeconds}, {"session", macSession}};
}

nlohmann::json PhoneDialogue::statusArguments(const LaunchRequest& request) {
    return {{"doing", "starting " + request.toolDisplayName()}, {"session", request.project.name}};
}

nlohmann::json PhoneDialogue::tellArguments(const std::string& sentence) {
    return {{"spoken", sentence}, {"session", macSession}};
}

PhoneDialogue::Call PhoneDialogue::presence() {
    return {"presence", presenceArguments()};
}

PhoneDialogue::Call PhoneDialogue::listen() {
    return {"listen", listenArguments()};
}

// Takes no Budget, so the notice can be given even when the answers have used up their replies.
PhoneDialogue::Call PhoneDialogue::pauseNotice() {
    return tell("Paused all agents from your Mac menu bar.");
}

std::string PhoneDialogue::spokenFor(const LaunchOutcome& outcome) {
    using Kind = LaunchOutcome::Kind;
    const auto& request = outcome.request;
    if (!outcome.missingProgram.empty()) return outcome.missingProgram + " isn\u2019t installed on your Mac.";
    switch (outcome.kind) {
    case Kind::started: {
        const bool shortened = TerminalLauncher::agentPrompt(request.initialPrompt).shortened;
        return "Started " + request.toolDisplayName() + " in " + request.project.name + " on your Mac." +
               (shortened ? " Your instruction was too long, so only its beginning was passed on." : "");
    }
    case Kind::folderGone:
        return "Couldn\u2019t open " + request.project.name +
               " on your Mac. Check that the folder still exists.";
    case Kind::toolMissing:
        return request.toolDisplayName() + " isn\u2019t installed on your Mac.";
    case Kind::terminalFailed:
        return "Couldn\u2019t start a terminal on your Mac: " + outcome.reason + ".";
    case Kind::tmuxRefused:
        return "Couldn\u2019t start tmux on your Mac: " + outcome.reason + ".";
    }
    return {};
}

PhoneDialogue::Answer PhoneDialogue::forUnparsed(std::string_view spoken,
                                                 const std::vector<ApprovedProject>& approvedProjects,
                                                 Budget& budget) {
    if (!SessionCommandParser::looksLikeLaunchCommand(spoken)) return {};
    return forNotApproved(approvedProjects, budget);
}

std::string PhoneDialogue::notApprovedSentence(const std::vector<ApprovedProject>& approvedProjects) {
    return approvedProjects.empty() ? "No project folders are approved in Ovra Mac yet. Add one in the "
                                      "menu bar app first."
                                    : "That project isn\u2019t in your approved Ovra Mac folders yet. "
                                      "Approve it in the menu bar app first.";
}

PhoneDialogue::Answer PhoneDialogue::forNotApproved(const std::vector<ApprovedProject>& approvedProjects,
                                                    Budget& budget) {
    return toldIfAllowed(budget, {}, notApprovedSentence(approvedProjects));
}

PhoneDialogue::Answer PhoneDialogue::forFollow(const FollowCommand& command, bool following,
                                               const std::vector<ApprovedProject>& approvedProjects,
                                               Budget& budget) {
    if (!following) return toldIfAllowed(budget, {}, "Following agents is off on your Mac.");
    if (!command.project) return forNotApproved(approvedProjects, budget);
    return forNothingRunning(command.project->name, budget);
}

PhoneDialogue::Answer PhoneDialogue::forAgentStatus(const AgentWindow& agent, const std::string& projectName,
                                                    const std::string& lastLines, std::int64_t now,
                                                    Budget& budget) {
    const auto who = agentIn(agent, projectName);
    if (agent.phase == AgentWindow::Phase::notStarted) return forNothingRunning(projectName, budget);
    if (agent.finishedAt)
        return toldIfAllowed(budget, {}, who + " finished " + minutesAgo(now - *agent.finishedAt) + ".");
    if (lastLines.empty()) return toldIfAllowed(budget, {}, who + " is running.");
    return toldIfAllowed(budget, {}, who + " is running. Last lines: " + lastLines + ".");
}

PhoneDialogue::Answer PhoneDialogue::forAgentAction(AgentAction action, const AgentWindow& agent,
                                                    const std::string& projectName,
                                                    const std::string& refusal, Budget& budget) {
    const auto who = agentIn(agent, projectName);
    if (!refusal.empty())
        return toldIfAllowed(budget, {}, "Couldn\u2019t reach " + who + ": " + refusal + ".");
    return toldIfAllowed(budget, {},
                         action == AgentAction::tell ? "Sent to " + who + "." : "Interrupted " + who + ".");
}

PhoneDialogue::Answer PhoneDialogue::forAgentRefusal(AgentRefusal refusal, const AgentWindow& agent,
                                                     const std::string& projectName, Budget& budget) {
    const auto who = agentIn(agent, projectName);
    switch (refusal) {
    case AgentRefusal::sharesKeys:
        return toldIfAllowed(
            budget, {}, who + " shares its keys with other panes; turn synchronize-panes off to answer it.");
    case AgentRefusal::notInFront:
        return toldIfAllowed(budget, {}, who + " isn\u2019t taking answers right now.");
    case AgentRefusal::takesNoAnswers:
        break;
    }
    return toldIfAllowed(budget, {}, who + " was started with its task and doesn\u2019t take answers.");
}

PhoneDialogue::Answer PhoneDialogue::forShellEscape(Budget& budget) {
    return toldIfAllowed(budget, {}, "Shell commands can\u2019t be sent from the phone.");
}

PhoneDialogue::Answer PhoneDialogue::forTooManyFollowActions(Budget& budget) {
    if (budget.toldTooMany) return {};
    budget.toldTooMany = true;
    return toldIfAllowed(budget, {}, "Too many requests for your agents; try again in a minute.");
}

std::string PhoneDialogue::nothingRunningSentence(const std::string& projectName) {
    return "Nothing is running in " + projectName + ".";
}

PhoneDialogue::Answer PhoneDialogue::forNothingRunning(const std::string& projectName, Budget& budget) {
    return toldIfAllowed(budget, {}, nothingRunningSentence(projectName));
}

std::string PhoneDialogue::quietFor(std::int64_t seconds) {
    const auto minutes = std::max<std::int64_t>(seconds / 60, 1);
    return "quiet for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

std::string PhoneDialogue::spokenFor(const AgentNotice& notice, const std::string& projectName,
                                     std::int64_t now) {
    const auto who = agentIn(notice.agent, projectName);
    if (notice.kind == AgentNotice::Kind::finished) return who + " finished.";
    return who + " has been " + quietFor(now - notice.agent.lastOutputAt) + ".";
}

std::optional<PhoneDialogue::Call> PhoneDialogue::forNotice(const AgentNotice& notice,
                                                            const std::string& projectName, std::int64_t now,
                                                            Budget& budget) {
    auto answer = toldIfAllowed(budget, {}, spokenFor(notice, projectName, now));
    if (answer.calls.empty()) return std::nullopt;
    return std::move(answer.calls.front());
}

namespace {

std::string toolIn(SupportedAgentTool tool, const std::string& projectName) {
    return std::string(tool.displayName()) + " in " + projectName;
}

// The tools whose request on a path changes the file; any other reads or lists it.
constexpr std::array<std::string_view, 8> editingTools{"Edit", "MultiEdit", "Write",      "NotebookEdit",
                                                       "edit", "write",     "write_file", "replace"};

std::string listed(const std::vector<PhoneDialogue::Waiting>& waiting) {
    std::string list;
    for (const auto& entry : waiting) {
        if (!list.empty()) list += "; ";
        const auto who = toolIn(entry.signal.tool, entry.projectName);
        list += entry.signal.kind == AgentSignal::Kind::asksPermission
                    ? who + " " + PhoneDialogue::asks(entry.signal)
                    : who + " is waiting for you";
    }
    return list;
}

} // namespace

std::string PhoneDialogue::asks(const AgentSignal& request) {
    if (request.subject == AgentSignal::Subject::none)
        return request.text.empty() ? "asks for permission" : "asks for permission: " + request.text;
    return "asks to " + requestedAction(request);
}

std::string PhoneDialogue::requestedAction(const AgentSignal& request) {
    switch (request.subject) {
    case AgentSignal::Subject::command:
        return "run " + request.text;
    case AgentSignal::Subject::path:
        if (std::find(editingTools.begin(), editingTools.end(), request.toolName) != editingTools.end())
            return "edit " + request.text;
        return "use " + request.toolName + " on " + request.text;
    case AgentSignal::Subject::tool:
        return "use " + request.text;
    case AgentSignal::Subject::none:
        break;
    }
    return "go on";
}

namespace {

// ": <the agent's words>." or "."; words that end a sentence themselves keep their own stop.
std::string withItsWords(const std::string& text) {
    if (text.empty()) return ".";
    const bool stopped = text.ends_with('.') || text.ends_with('!') || text.ends_with('?');
    return ": " + text + (stopped ? "" : ".");
}

} // namespace

std::string PhoneDialogue::spokenFor(const AgentSignal& signal, const std::string& projectName) {
    const auto who = toolIn(signal.tool, projectName);
    switch (signal.kind) {
    case AgentSignal::Kind::finished:
        return who + " finished" + withItsWords(signal.text);
    case AgentSignal::Kind::asksPermission:
        // Only a request the agent takes its answer for from here can be answered from the phone.
        return who + " " + asks(signal) +
               (signal.answerable ? ". Say allow or deny." : ". Answer it on your Mac.");
    case AgentSignal::Kind::waitingForInput:
        return who + " is waiting for you.";
    case AgentSignal::Kind::failed:
        return who + " stopped" + withItsWords(signal.text);
    case AgentSignal::Kind::movedOn:
    case AgentSignal::Kind::sessionEnded:
        break;
    }
    return {};
}

std::string PhoneDialogue::shownFor(const AgentSignal& signal, const std::string& projectName) {
    if (signal.kind != AgentSignal::Kind::asksPermission) return spokenFor(signal, projectName);
    return toolIn(signal.tool, projectName) + " " + asks(signal) + ".";
}

std::optional<PhoneDialogue::Answer>
PhoneDialogue::forAgentSaid(const AgentSignal& signal, const std::string& projectName, Budget& budget) {
    const auto sentence = spokenFor(signal, projectName);
    if (sentence.empty()) return std::nullopt;
    return toldIfAllowed(budget, {}, sentence);
}

std::optional<PhoneDialogue::Call> PhoneDialogue::forSignal(const AgentSignal& signal,
                                                            const std::string& projectName, Budget& budget) {
    auto answer = forAgentSaid(signal, projectName, budget);
    if (!answer || answer->calls.empty()) return std::nullopt;
    return std::move(answer->calls.front());
}

PhoneDialogue::Answer PhoneDialogue::forRequestAnswered(const AgentSignal& request,
                                                        const std::string& projectName, bool allowed,
                                                        Budget& budget) {
    const auto who = toolIn(request.tool, projectName);
    const auto action = requestedAction(request);
    return toldIfAllowed(budget, {},
                         allowed ? "Allowed " + who + " to " + action + "."
                                 : "Told " + who + " not to " + action + ".");
}

PhoneDialogue::Answer PhoneDialogue::forRequestGone(RequestGone why, const AgentSignal& request,
                                                    const std::string& projectName, Budget& budget) {
    const auto what = toolIn(request.tool, projectName) + "\u2019s request to " + requestedAction(request);
    return toldIfAllowed(budget, {},
                         why == RequestGone::answeredOnTheMac ? what + " was already answered on your Mac."
                                                              : what + " has timed out.");
}

PhoneDialogue::Answer PhoneDialogue::forNoRequest(Budget& budget) {
    return toldIfAllowed(budget, {}, "Nothing is asking for your permission.");
}

PhoneDialogue::Answer PhoneDialogue::forWaiting(const std::vector<Waiting>& waiting, Budget& budget) {
    if (waiting.empty()) return toldIfAllowed(budget, {}, "Nothing is waiting for you.");
    return toldIfAllowed(budget, {}, "Waiting for you: " + listed(waiting) + ".");
}

PhoneDialogue::Answer PhoneDialogue::forWhichRequest(const std::vector<Waiting>& requests, Budget& budget) {
    return toldIfAllowed(budget, {},
                         std::to_string(requests.size()) + " requests are waiting: " + listed(requests) +
                             ". Say allow or deny with the tool and the project.");
}

std::string PhoneDialogue::hooksReviewSentence(SupportedAgentTool tool, const std::string& projectName) {
    return toolIn(tool, projectName) + " asks you to trust Ovra Mac\u2019s hooks in its terminal "
                                       "(\u201cHooks need review\u201d) before it "
                                       "can ask you from the phone.";
}

std::optional<PhoneDialogue::Call>
PhoneDialogue::forHooksReview(SupportedAgentTool tool, const std::string& projectName, Budget& budget) {
    auto answer = toldIfAllowed(budget, {}, hooksReviewSentence(tool, projectName));
    if (answer.calls.empty()) return std::nullopt;
    return std::move(answer.calls.front());
}

PhoneDialogue::Answer PhoneDialogue::forOtherToolRunning(SupportedAgentTool asked, SupportedAgentTool running,
                                                         const std::string& projectName, Budget& budget) {
    return toldIfAllowed(budget, {},
                         std::string(asked.displayName()) + " isn\u2019t running in " + projectName + "; " +
                             std::string(running.displayName()) + " is.");
}

PhoneDialogue::Answer PhoneDialogue::forNoResume(SupportedAgentTool tool, Budget& budget) {
    return toldIfAllowed(
        budget, {}, std::string(tool.displayName()) + " can\u2019t take up its last session on your Mac.");
}

PhoneDialogue::Answer PhoneDialogue::forLaunch(const LaunchOutcome& outcome, Budget& budget) {
    // An outcome that tests false gets its sentence alone. Otherwise the "status" call goes first
    // and the sentence second; with the budget spent, "status" is still sent but nothing is told.
    if (!outcome) return toldIfAllowed(budget, {}, spokenFor(outcome));
    return toldIfAllowed(budget, {{"status", statusArguments(outcome.request)}}, spokenFor(outcome),
                         outcome.request.initialPrompt);
}

// To be asked once the answers are done, when skippedLaunches is final. One skipped launch gives
// "Skipped 1 launch", three give "Skipped 3 launches", and the limits in the text come from the
// constants, so they follow any change to those.
std::optional<PhoneDialogue::Call> PhoneDialogue::afterAnswer(const Budget& budget) {
    const auto skipped = budget.skippedLaunches;
    if (skipped == 0) return std::nullopt;
    return tell("Skipped " + std::to_string(skipped) + (skipped == 1 ? " launch" : " launches") +
                ": Ovra Mac starts at most " + std::to_string(launchesPerAnswer) + " per message and " +
                std::to_string(launchesPerMinute) + " per minute.");
}

} // namespace ovramac
