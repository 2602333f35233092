#pragma once

#include "ovramac/AgentNotice.h"
#include "ovramac/AgentSignal.h"
#include "ovramac/ApprovedProject.h"
#include "ovramac/FollowCommand.h"
#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// What this computer says to the phone through the Ovra server, and in which calls: every
// sentence and every argument of that exchange is written here, once.
struct PhoneDialogue {
    // A server can send anything: what one answer, and one minute, may start is bounded.
    static constexpr int launchesPerAnswer = 3;
    static constexpr int launchesPerMinute = 10;
    // One of these is kept for the line that says how many launches were skipped.
    static constexpr int tellsPerAnswer = 5;
    // What one answer, and one minute, may ask of the followed agents (a question, a line, a stop).
    static constexpr int followActionsPerAnswer = 3;
    static constexpr int followActionsPerMinute = 20;

    // One "tools/call" to the server.
    struct Call {
        std::string tool;
        nlohmann::json arguments;

        bool operator==(const Call&) const = default;
    };

    // What one message of the phone gets: the calls, in order, and the sentence said in them,
    // which is shown on this computer too, with the instruction it was about.
    struct Answer {
        std::vector<Call> calls;
        std::optional<std::string> said;
        std::optional<std::string> prompt;

        bool operator==(const Answer&) const = default;
    };

    // What one "listen" answer may still do.
    struct Budget {
        int launches = launchesPerAnswer;
        int tells = tellsPerAnswer - 1;
        int skippedLaunches = 0;
        int followActions = followActionsPerAnswer;
        // The agents' panes were listed for this answer already: one listing serves all of it.
        bool agentsListed = false;
        // "Too many requests" is said once an answer.
        bool toldTooMany = false;

        bool operator==(const Budget&) const = default;
    };

    static nlohmann::json presenceArguments();
    static nlohmann::json listenArguments();
    static nlohmann::json statusArguments(const LaunchRequest& request);
    static nlohmann::json tellArguments(const std::string& sentence);

    static Call presence();
    static Call listen();
    // The notice sent when the user pauses all agents from this computer.
    static Call pauseNotice();

    // What the phone hears of a launch: "Started <tool> in <project> on your Mac." (and that the
    // instruction was cut, when it was), or the sentence of the failure.
    static std::string spokenFor(const LaunchOutcome& outcome);

    // For a message that asks for no launch that can be carried out: nothing, unless it is worded
    // as a launch command and the budget still allows a reply.
    static Answer forUnparsed(std::string_view spoken, const std::vector<ApprovedProject>& approvedProjects,
                              Budget& budget);
    // What the phone hears of a project it named that is not approved, or of any project when
    // none is.
    static std::string notApprovedSentence(const std::vector<ApprovedProject>& approvedProjects);
    // `notApprovedSentence`, while the budget still allows a reply.
    static Answer forNotApproved(const std::vector<ApprovedProject>& approvedProjects, Budget& budget);
    // For a question or a line about a running agent when no agent is found for it: that following
    // is off, that its project is not approved, or that nothing runs there; each while the budget
    // still allows a reply.
    static Answer forFollow(const FollowCommand& command, bool following,
                            const std::vector<ApprovedProject>& approvedProjects, Budget& budget);
    // For a question about an agent that is known: that it runs, with the last lines of its pane
    // (`lastLines`, already made fit to be said), or how long ago it finished, as of `now`.
    static Answer forAgentStatus(const AgentWindow& agent, const std::string& projectName,
                                 const std::string& lastLines, std::int64_t now, Budget& budget);
    // What is done to an agent on the phone's word.
    enum class AgentAction { tell, stop };
    // For a line passed to an agent, or an interrupt: that it was done, or that the multiplexer
    // refused it for `refusal` (empty when it was done).
    static Answer forAgentAction(AgentAction action, const AgentWindow& agent, const std::string& projectName,
                                 const std::string& refusal, Budget& budget);
    static Answer forNothingRunning(const std::string& projectName, Budget& budget);
    // Why a line, a stop or a reading was not done for an agent that is known.
    enum class AgentRefusal {
        // Its window sends keys to every pane.
        sharesKeys,
        // Another program has its terminal, or it does not read it.
        notInFront,
        // Started in a form that runs its task and ends.
        takesNoAnswers,
    };
    static Answer forAgentRefusal(AgentRefusal refusal, const AgentWindow& agent,
                                  const std::string& projectName, Budget& budget);
    // A line that a shell would run ("!..."), which several agents pass to one outside their own
    // checks.
    static Answer forShellEscape(Budget& budget);
    // Past the follow actions an answer or a minute may ask: said once an answer.
    static Answer forTooManyFollowActions(Budget& budget);
    // "Nothing is running in <project>.", which this computer says too.
    static std::string nothingRunningSentence(const std::string& projectName);
    // What is said of a notice at `now`, on the phone and on this computer alike. A pane that printed
    // nothing is only quiet: the agent has not said that it waits.
    static std::string spokenFor(const AgentNotice& notice, const std::string& projectName, std::int64_t now);
    // The notice as the phone hears it unasked: one more reply of the budget, when one is left.
    static std::optional<Call> forNotice(const AgentNotice& notice, const std::string& projectName,
                                         std::int64_t now, Budget& budget);
    // "quiet for 3 minutes", for a pane silent `seconds`.
    static std::string quietFor(std::int64_t seconds);

    // What is said of an agent's own signal, unasked: "Claude Code in web finished: <its last
    // message>.", "... asks to run npm test. Say allow or deny.", "... is waiting for you.",
    // "... stopped: <reason>."; empty for a signal that is not told (a tool ran, a session ended).
    static std::string spokenFor(const AgentSignal& signal, const std::string& projectName);
    static std::optional<Call> forSignal(const AgentSignal& signal, const std::string& projectName,
                                         Budget& budget);
    // The same as an answer to a question about the agent; nothing for a signal that is not told.
    static std::optional<Answer> forAgentSaid(const AgentSignal& signal, const std::string& projectName,
                                              Budget& budget);
    // The same as this computer shows it, without what to say on the phone.
    static std::string shownFor(const AgentSignal& signal, const std::string& projectName);
    // "asks to run npm test", or "asks for permission" where the agent says nothing more.
    static std::string asks(const AgentSignal& request);
    // What a request asks, as said after "asks to" and "Allowed ... to": "run npm test",
    // "edit src/app.ts", "use WebFetch".
    static std::string requestedAction(const AgentSignal& request);
    // "Allowed Claude Code in web to run npm test." or "Told Claude Code in web not to run npm test."
    static Answer forRequestAnswered(const AgentSignal& request, const std::string& projectName, bool allowed,
                                     Budget& budget);
    // Why an answer found its request gone.
    enum class RequestGone { answeredOnTheMac, timedOut };
    static Answer forRequestGone(RequestGone why, const AgentSignal& request, const std::string& projectName,
                                 Budget& budget);
    // "allow" or "deny" with nothing waiting for either.
    static Answer forNoRequest(Budget& budget);
    // A request or a waiting agent, with the name of its project, oldest first in a list.
    struct Waiting {
        AgentSignal signal;
        std::string projectName;
    };
    // "what's waiting": each request and waiting agent, oldest first, or that nothing waits.
    static Answer forWaiting(const std::vector<Waiting>& waiting, Budget& budget);
    // A bare "allow" or "deny" with several requests waiting: which ones, and to name one.
    static Answer forWhichRequest(const std::vector<Waiting>& requests, Budget& budget);
    // A program that holds this app's hooks until the person trusts them in its terminal: "Codex in
    // web asks you to trust Ovra Mac's hooks in its terminal ("Hooks need review") before it can ask
    // you from the phone."
    static std::string hooksReviewSentence(SupportedAgentTool tool, const std::string& projectName);
    static std::optional<Call> forHooksReview(SupportedAgentTool tool, const std::string& projectName,
                                              Budget& budget);
    // A tool named where another one runs: "Claude Code isn't running in web; Gemini CLI is."
    static Answer forOtherToolRunning(SupportedAgentTool asked, SupportedAgentTool running,
                                      const std::string& projectName, Budget& budget);
    // "continue <tool> in <project>" for a tool that has no way to take up its last session.
    static Answer forNoResume(SupportedAgentTool tool, Budget& budget);
    // For a launch that was tried: its outcome decides what is said; only a launch that started
    // sends its "status".
    static Answer forLaunch(const LaunchOutcome& outcome, Budget& budget);
    // After the last message: the line that says how many launches were skipped, when any were.
    static std::optional<Call> afterAnswer(const Budget& budget);
};

} // namespace ovramac
