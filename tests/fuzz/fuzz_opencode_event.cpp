// An event of OpenCode's event stream, or its list of the requests that wait: read without a
// crash, into signals that can be said as they are.

#include "SignalInvariants.h"

using namespace ovramac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    requireSignalInvariants(AgentSignalParser::openCodeEvent(input), SupportedAgentTool::opencode);
    const auto waiting = AgentSignalParser::openCodeWaitingRequests(input);
    if (waiting.size() > AgentSignalParser::openCodeRequestsRead) std::abort();
    for (const auto& request : waiting) {
        if (request.kind != AgentSignal::Kind::asksPermission || request.requestId.empty()) std::abort();
        requireSignalInvariants(request, SupportedAgentTool::opencode);
    }
    return 0;
}
