// An event of OpenCode's event stream: read without a crash, into a signal that can be said as it is.

#include "SignalInvariants.h"

using namespace ovramac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    requireSignalInvariants(AgentSignalParser::openCodeEvent(input), SupportedAgentTool::opencode);
    return 0;
}
