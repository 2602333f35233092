#include "ovramac/HookTokens.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace ovramac {

namespace {

std::array<std::uint8_t, HookTokens::randomBytes> randomOf(std::uint8_t seed) {
    std::array<std::uint8_t, HookTokens::randomBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

std::string outcome(const std::variant<std::string, HookTokens::Refused>& result) {
    if (const auto* launch = std::get_if<std::string>(&result)) return "launch " + *launch;
    return "refused: " + std::get<HookTokens::Refused>(result).reason;
}

class HookTokensTest : public ::testing::Test {
protected:
    HookTokens tokens;
    std::string web = tokens.issue("web", randomOf(1));
    std::string api = tokens.issue("api", randomOf(2));
};

TEST_F(HookTokensTest, AreHexOfTheRandomBytes) {
    EXPECT_EQ(web.size(), 2 * HookTokens::randomBytes);
    EXPECT_EQ(web.substr(0, 6), "01080f");
    EXPECT_NE(web, api);
}

TEST_F(HookTokensTest, SpeakOnlyForTheirOwnLaunch) {
    EXPECT_EQ(outcome(tokens.launchFor(web)), "launch web");
    EXPECT_EQ(outcome(tokens.launchFor(api)), "launch api");
}

TEST_F(HookTokensTest, RefuseNoneAnUnknownOneOrAPartOfOne) {
    EXPECT_EQ(outcome(tokens.launchFor("")), "refused: the hook gave no token");
    const auto unknown = "refused: the hook's token belongs to no followed launch";
    EXPECT_EQ(outcome(tokens.launchFor(std::string(web.size(), '0'))), unknown);
    EXPECT_EQ(outcome(tokens.launchFor(web.substr(0, web.size() - 1))), unknown);
    EXPECT_EQ(outcome(tokens.launchFor(web + "0")), unknown);
}

TEST_F(HookTokensTest, AForgottenLaunchOrAReplacedTokenIsRefused) {
    tokens.forget("web");
    EXPECT_EQ(outcome(tokens.launchFor(web)), "refused: the hook's token belongs to no followed launch");
    const auto renewed = tokens.issue("api", randomOf(3));
    EXPECT_EQ(outcome(tokens.launchFor(api)), "refused: the hook's token belongs to no followed launch");
    EXPECT_EQ(outcome(tokens.launchFor(renewed)), "launch api");
}

TEST(HookTokens, TooFewRandomBytesGiveNoToken) {
    HookTokens tokens;
    const std::array<std::uint8_t, 4> few{1, 2, 3, 4};
    EXPECT_EQ(tokens.issue("web", few), "");
    EXPECT_EQ(std::get<HookTokens::Refused>(tokens.launchFor("")).reason, "the hook gave no token");
}

} // namespace

} // namespace ovramac
