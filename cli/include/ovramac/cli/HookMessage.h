#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// What an agent's hook hands the running instance over its socket: the tool and event its launch
// set it up for, the token from the agent's environment, and the JSON the agent gave it.
struct HookMessage {
    // The first word of the message, and the hidden verb the hooks run.
    static constexpr std::string_view verb = "hook";
    // The most of an event the hook passes on; what an agent hands its hook is far less.
    static constexpr std::size_t payloadLimit = 1 << 20;

    std::string tool;
    std::string event;
    std::string token;
    std::string payload;

    bool operator==(const HookMessage&) const = default;

    // As the socket's line carries it.
    std::vector<std::string> arguments() const;
    // Nothing for arguments that are not a hook's message.
    static std::optional<HookMessage> from(const std::vector<std::string>& arguments);
};

} // namespace ovramac
