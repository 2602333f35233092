#include "ovramac/cli/HookMessage.h"

namespace ovramac {

std::vector<std::string> HookMessage::arguments() const {
    return {std::string(verb), tool, event, token, payload};
}

std::optional<HookMessage> HookMessage::from(const std::vector<std::string>& arguments) {
    if (arguments.size() != 5 || arguments[0] != verb || arguments[4].size() > payloadLimit)
        return std::nullopt;
    return HookMessage{arguments[1], arguments[2], arguments[3], arguments[4]};
}

} // namespace ovramac
