/*
 * Checks when the computer should be kept awake, and how the policy follows the holder that does
 * it. The decision itself is a plain function of four inputs, tried from a table. The other tests
 * drive a policy over a fake holder whose state the test changes by hand, with or without telling
 * the policy, and count the signals that come out.
 */
#include "ovramac/app/KeepAwakePolicy.h"

#include "ovramac/platform/KeepAwakeHolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace ovramac {
namespace {

using Inputs = KeepAwakePolicy::Inputs;

// The inputs are given by position: the main switch, its "only while active" limit, an agent
// running, the phone live. The table amounts to first and (not second, or third, or fourth):
// {true, true, false, true} is wanted because of the phone alone.
struct WantCase {
    std::string_view name;
    Inputs inputs;
    bool wanted;
};

class KeepAwakeWanted : public ::testing::TestWithParam<WantCase> {};

TEST_P(KeepAwakeWanted, FollowsTheSettingsTheAgentsAndThePhone) {
    EXPECT_EQ(KeepAwakePolicy::wanted(GetParam().inputs), GetParam().wanted);
}

INSTANTIATE_TEST_SUITE_P(Decisions, KeepAwakeWanted,
                         ::testing::Values(WantCase{"Off", {false, false, true, true}, false},
                                           WantCase{"OffWhateverRuns", {false, true, true, true}, false},
                                           WantCase{"Always", {true, false, false, false}, true},
                                           WantCase{"WhileAnAgentRuns", {true, true, true, false}, true},
                                           WantCase{"WhileThePhoneIsLive", {true, true, false, true}, true},
                                           WantCase{"NothingActive", {true, true, false, false}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A holder whose hold stands only once the test grants it, as a D-Bus inhibitor comes late.
class LateHolder final : public KeepAwakeHolder {
public:
    // Asking grants nothing here; the hold stands only after setHeld(true).
    void hold() override { ++asked; }
    void release() override {
        ++released;
        setHeld(false);
    }
    bool isHeld() override { return held; }
    bool isUnavailable() override { return unavailable; }
    void setOnChange(std::function<void()> changed) override { onChange = std::move(changed); }
    // Tells the listener only when the value really changes, so a release with nothing held is
    // counted but silent.
    void setHeld(bool value) {
        if (held == value) return;
        held = value;
        if (onChange) onChange();
    }

    int asked = 0;
    int released = 0;
    bool held = false;
    bool unavailable = false;
    std::function<void()> onChange;
};

TEST(KeepAwakeHolding, ShowsWhatTheHolderReallyHoldsAndLetsGoAtTheEnd) {
    LateHolder holder;
    auto policy = std::make_unique<KeepAwakePolicy>(holder);
    QSignalSpy changed(policy.get(), &KeepAwakePolicy::heldChanged);

    policy->decide({true, false, false, false});
    EXPECT_EQ(holder.asked, 1);
    EXPECT_FALSE(policy->isHeld());
    holder.setHeld(true);
    EXPECT_TRUE(policy->isHeld());
    EXPECT_EQ(changed.count(), 1);

    // Each decision asks again: a hold that ended by itself is asked for anew.
    holder.held = false;
    // The field was cleared directly, without the callback, so the policy can learn of the loss
    // only while deciding.
    policy->decide({true, false, false, false});
    EXPECT_EQ(holder.asked, 2);
    EXPECT_FALSE(policy->isHeld());
    EXPECT_EQ(changed.count(), 2);

    holder.setHeld(true);
    // The limit is on and nothing is active, so this decision already releases the hold. The count
    // is therefore taken after it, to single out the release made by the destructor.
    policy->decide({true, true, false, false});
    EXPECT_FALSE(policy->isHeld());
    const int releasedBefore = holder.released;
    policy.reset();
    EXPECT_EQ(holder.released, releasedBefore + 1);
    // The holder outlives the policy, so the policy must take its callback back: a later change
    // would otherwise call into a destroyed object.
    EXPECT_FALSE(holder.onChange);
}

TEST(KeepAwakeHolding, SaysWhenNothingCanHoldOnlyWhileTheHoldIsWanted) {
    LateHolder holder;
    KeepAwakePolicy policy(holder);
    QSignalSpy changed(&policy, &KeepAwakePolicy::unavailableChanged);
    holder.unavailable = true;
    // Setting the field told nobody; the decision is what reads it.
    policy.decide({true, false, false, false});
    EXPECT_TRUE(policy.isUnavailable());
    EXPECT_EQ(changed.count(), 1);
    // A service that comes along and grants it late is shown at once.
    holder.unavailable = false;
    // The change of hold is the only call the policy gets, and on it it must look at the
    // availability again too.
    holder.setHeld(true);
    EXPECT_FALSE(policy.isUnavailable());
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace ovramac
