#include "ovramac/HookTokens.h"

namespace ovramac {

namespace {

// Compares every byte whatever differs first, so the time taken tells nothing about a token.
bool sameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

std::string HookTokens::issue(const std::string& launch, std::span<const std::uint8_t> random) {
    if (random.size() < randomBytes) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const auto byte : random) {
        token += digits[byte >> 4];
        token += digits[byte & 0x0F];
    }
    m_tokenByLaunch[launch] = token;
    return token;
}

void HookTokens::forget(const std::string& launch) {
    m_tokenByLaunch.erase(launch);
}

std::variant<std::string, HookTokens::Refused> HookTokens::launchFor(std::string_view presented) const {
    if (presented.empty()) return Refused{"the hook gave no token"};
    for (const auto& [launch, token] : m_tokenByLaunch)
        if (sameToken(presented, token)) return launch;
    return Refused{"the hook's token belongs to no followed launch"};
}

} // namespace ovramac
