#pragma once

#include "ovramac/SupportedAgentTool.h"

#include <string>

namespace ovramac {

// What an agent program itself said through its hook, notify program or event stream, read into
// one shape for every tool. Texts are cleaned and bounded to be said on the phone.
struct AgentSignal {
    enum class Kind {
        finished,        // a turn ended; `text` is its last message, when the tool gives it
        asksPermission,  // it waits for a yes or no on `subject` (and `text`)
        waitingForInput, // it says itself it waits for the person
        failed,          // the turn stopped on an error; `text` is the reason
        movedOn,         // a tool ran or a request was answered: what was asked has passed
        sessionEnded,
    };
    // What a permission request is about; said as "asks to run ...", "asks to edit ...".
    enum class Subject { none, command, path, tool };

    static constexpr std::size_t spokenCharacters = 200;

    Kind kind;
    SupportedAgentTool tool;
    // The tool's own id for the session (Codex: the thread), so signals of a title-writing side
    // turn, or of another session in the same pane, are told apart.
    std::string sessionId;
    Subject subject = Subject::none;
    std::string text;
    // The tool's name for what it wants to use ("Bash", "Edit"), as the agent gives it.
    std::string toolName;
    // The tool's own id for the request (OpenCode's permission id), for its reply call.
    std::string requestId;
    // Whether the tool waits for an answer from the signal's channel (a PermissionRequest hook, a
    // reply call) rather than only telling about a dialog in its terminal.
    bool answerable = false;

    bool operator==(const AgentSignal&) const = default;
};

} // namespace ovramac
