#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ovramac {

// The random token each followed launch puts in its agent's environment, so that a hook speaks
// only for its own launch: a hook with another launch's token, an ended launch's, or none is
// refused.
class HookTokens {
public:
    // Tokens are at least this many random bytes, written as hex.
    static constexpr std::size_t randomBytes = 32;

    struct Refused {
        std::string reason;
        bool operator==(const Refused&) const = default;
    };

    // Makes the token for `launch` from `random` (at least `randomBytes` of them, from the
    // platform's random source) and remembers it. A launch has one token; a new one replaces it.
    std::string issue(const std::string& launch, std::span<const std::uint8_t> random);
    // Forgets the launch's token: its hooks are refused from now on.
    void forget(const std::string& launch);

    // The launch `presented` belongs to, or why it is refused.
    std::variant<std::string, Refused> launchFor(std::string_view presented) const;

private:
    std::map<std::string, std::string> m_tokenByLaunch;
};

} // namespace ovramac
