#pragma once

#include "ovramac/AgentSignal.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovramac {

// Reads what an agent program hands its hook (or notify program, or event stream) into an
// `AgentSignal`. The input is untrusted: anything that is not a signal the app acts on gives a
// reason instead, never an exception.
struct AgentSignalParser {
    // The reason an input gives no signal.
    struct NoSignal {
        std::string reason;
        bool operator==(const NoSignal&) const = default;
    };
    using Result = std::variant<AgentSignal, NoSignal>;

    // A Claude Code hook's stdin: Stop, StopFailure, Notification, PermissionRequest,
    // PostToolUse, SessionEnd.
    static Result claudeHook(std::string_view json);
    // The one argument Codex passes its notify program: an agent-turn-complete.
    static Result codexNotify(std::string_view json);
    // A Codex hook's stdin: SessionStart, PermissionRequest, PostToolUse, Stop.
    static Result codexHook(std::string_view json);
    // A Gemini CLI hook's stdin: AfterAgent, Notification (ToolPermission), AfterTool, SessionEnd.
    static Result geminiHook(std::string_view json);
    // One event of OpenCode's /event stream (the JSON after "data:"): permission.asked,
    // permission.replied, session.idle, session.error.
    static Result openCodeEvent(std::string_view json);
    // The requests in OpenCode's GET /permission reply, those still waiting for an answer, as
    // their permission.asked events would tell them; at most `openCodeRequestsRead`.
    static std::vector<AgentSignal> openCodeWaitingRequests(std::string_view json);
    static constexpr std::size_t openCodeRequestsRead = 64;
    // The newest assistant message's text in OpenCode's GET /session/{id}/message reply (its idle
    // event carries none), cleaned to be said; empty when there is none.
    static std::string openCodeLastMessage(std::string_view json);
    // The session a session.created or session.updated event tells of when it is a subagent's (it
    // has a parent session), whose idle is no end of the person's turn; empty otherwise.
    static std::string openCodeSubagentSession(std::string_view json);

    // One tool's reading by the tool; hooks of Antigravity and Grok Build give no signal.
    static Result forTool(SupportedAgentTool tool, std::string_view json);
};

} // namespace ovramac
