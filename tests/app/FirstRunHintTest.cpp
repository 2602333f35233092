#include "fixtures/CompanionFixture.h"

namespace ovramac {
namespace {

using testing::CompanionFixture;

class FirstRunHint : public CompanionFixture {};

// Nothing configured: the panel opens by itself once, and not at the next start either.
TEST_F(FirstRunHint, IsGivenOnceAndRemembered) {
    auto& first = start();
    EXPECT_TRUE(first.takeFirstRunHint());
    EXPECT_FALSE(first.takeFirstRunHint());
    EXPECT_EQ(settings.boolValue("firstRunHintShown"), true);

    state.reset();
    EXPECT_FALSE(start().takeFirstRunHint());
}

TEST_F(FirstRunHint, IsNotGivenWhileAServerIsConfigured) {
    writeConfig();
    EXPECT_FALSE(start().takeFirstRunHint());
    // Not used up: it is still there for a start with nothing configured.
    EXPECT_EQ(settings.boolValue("firstRunHintShown"), std::nullopt);
}

// A config file that is not used counts as nothing configured: Connect is what helps then.
TEST_F(FirstRunHint, IsGivenWhenTheConfigCannotBeUsed) {
    writeConfig();
    std::filesystem::permissions(home / ".ovra/config.json", std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(start().takeFirstRunHint());
}

} // namespace
} // namespace ovramac
