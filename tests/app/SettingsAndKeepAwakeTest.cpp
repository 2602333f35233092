/*
 * Drives a whole companion through its settings and checks what a write stores, announces and sets
 * off, chiefly whether the sleep guard is held. Values the app must find on starting go into the
 * fixture's store before start(); later ones go through the setters of the object start() returns.
 * Running agents are simulated by the text of a process listing, the phone by a scripted presence
 * reply, and the guard's child by a fake that records what was started. Where a decision comes
 * from the event loop the tests poll with waitFor; where it belongs to a setter they check right
 * after the call.
 */
#include "fixtures/CompanionFixture.h"

#include <QSignalSpy>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

class Settings : public CompanionFixture {};

TEST_F(Settings, AFirstStartUsesTheDefaultsAndWritesNothing) {
    // The unrelated key makes the store non-empty, so the defaults have to come from the missing
    // keys and not from an empty store.
    settings.setBool("unrelated", true);
    auto& s = start();
    EXPECT_TRUE(s.keepAwake());
    EXPECT_TRUE(s.keepAwakeOnlyWhileActive());
    EXPECT_TRUE(s.remoteLauncherEnabled());
    // nullopt means the key is absent: the getters answered true without the start storing that
    // answer.
    EXPECT_EQ(settings.boolValue("keepAwake"), std::nullopt);
    EXPECT_EQ(settings.boolValue("keepAwakeOnlyWhileActive"), std::nullopt);
    EXPECT_EQ(settings.boolValue("remoteLauncherEnabled"), std::nullopt);
}

TEST_F(Settings, SurviveARestart) {
    {
        auto& s = start();
        s.setKeepAwake(false);
        s.setKeepAwakeOnlyWhileActive(false);
        s.setRemoteLauncherEnabled(false);
    }
    // The first run's state is dropped before the second start, and a separate store object on the
    // same ini file must see the write too, so the value is not held by the first store object
    // alone.
    state.reset();
    QtSettingsStore reopened(QString::fromStdString(home / "settings.ini"));
    EXPECT_EQ(reopened.boolValue("keepAwake"), false);
    auto& s = start();
    EXPECT_FALSE(s.keepAwake());
    EXPECT_FALSE(s.keepAwakeOnlyWhileActive());
    EXPECT_FALSE(s.remoteLauncherEnabled());
    EXPECT_FALSE(s.isListening());
}

TEST_F(Settings, TheTerminalSettingIsAutoUntilWrittenAndStoredOnEveryWrite) {
    auto& s = start();
    EXPECT_EQ(s.terminalMode(), "auto");
    EXPECT_EQ(settings.stringValue("terminal"), std::nullopt);
    testing::SettingChanges changed(s, Setting::terminal);

    s.setTerminalMode("tmux");
    EXPECT_EQ(s.terminalMode(), "tmux");
    EXPECT_EQ(settings.stringValue("terminal"), "tmux");
    EXPECT_EQ(changed.count(), 1);
    // The store is changed behind the app's back, so the next write equals the value the app holds
    // but not the stored one. It must still reach the store and replace "stale", while the count
    // stays at 1 because the app's own value did not change.
    settings.setString("terminal", "stale");
    s.setTerminalMode("tmux");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.stringValue("terminal"), "tmux");
    // A value the app does not know means "auto".
    s.setTerminalMode("screen");
    // The fallback is stored, not the unknown text, so a later start reads "auto" directly. Going
    // from tmux to auto is a real change, which takes the count from 1 to 2.
    EXPECT_EQ(s.terminalMode(), "auto");
    EXPECT_EQ(settings.stringValue("terminal"), "auto");
    EXPECT_EQ(changed.count(), 2);
}

struct StoredTerminal {
    std::string stored;
    QString read;
};

class StoredTerminalSetting : public CompanionFixture,
                              public ::testing::WithParamInterface<StoredTerminal> {};

TEST_P(StoredTerminalSetting, ReadsBackAsOneOfTheThree) {
    // Written before start(), so the app meets the text as something already stored and not
    // through its own setter, which would have replaced an unknown one.
    settings.setString("terminal", GetParam().stored);
    EXPECT_EQ(start().terminalMode(), GetParam().read) << GetParam().stored;
}

// Matching is exact: "Tmux" with a capital is not "tmux" and reads as "auto", and so does "true",
// which belongs to another kind of setting.
INSTANTIATE_TEST_SUITE_P(Values, StoredTerminalSetting,
                         ::testing::Values(StoredTerminal{"window", "window"}, StoredTerminal{"tmux", "tmux"},
                                           StoredTerminal{"auto", "auto"}, StoredTerminal{"Tmux", "auto"},
                                           StoredTerminal{"", "auto"}, StoredTerminal{"true", "auto"}));

TEST_F(Settings, InstalledToolsIncludeThoseOnTheLoginShellsPath) {
    std::filesystem::create_directories(home / "nvm/bin");
    std::ofstream(home / "nvm/bin/codex") << "#!/bin/sh\n";
    std::filesystem::permissions(home / "nvm/bin/codex", std::filesystem::perms::owner_all);
    // A relative entry and one with a trailing slash must both be coped with. The result is
    // compared as a whole list, so codex has to appear once and no other tool may be reported.
    shellSearchPath = {"relative", home / "nvm/bin/"};
    EXPECT_EQ(start().installedTools(), std::vector<SupportedAgentTool>{SupportedAgentTool::codex});
}

TEST_F(Settings, EqualWritesNotifyNobodyYetStoreAndDecideAgain) {
    auto& s = startLooked();
    testing::SettingChanges changed(s, Setting::keepAwake);
    QSignalSpy guardChanged(&s.keepAwakePolicy(), &KeepAwakePolicy::heldChanged);
    // The number of children started so far, kept so that the last line can show that none of the
    // three writes below added one.
    const auto decisions = processes.started.size();

    // On is already the default, so this write changes no value and is not announced, yet the key,
    // absent until now, must be stored.
    s.setKeepAwake(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(settings.boolValue("keepAwake"), true);
    // The guard was asked again (and stays off: nothing runs, the phone is idle).
    EXPECT_FALSE(s.sleepGuardActive());
    EXPECT_EQ(guardChanged.count(), 0);

    s.setKeepAwake(false);
    EXPECT_EQ(changed.count(), 1);
    s.setKeepAwake(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(processes.started.size(), decisions); // the guard never had to start a child
}

TEST_F(Settings, RewritingTheLauncherOnStartsAFreshLoop) {
    auto& s = start();
    testing::SettingChanges enabled(s, Setting::voiceLauncher);
    QSignalSpy task(&s.serverLink(), &ServerLink::listeningChanged);
    // On is the default here too, so the setting itself announces nothing. The loop must still be
    // started anew, seen as at least one listeningChanged, and be listening when the setter
    // returns.
    s.setRemoteLauncherEnabled(true);
    EXPECT_EQ(enabled.count(), 0);
    EXPECT_GE(task.count(), 1);
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(settings.boolValue("remoteLauncherEnabled"), true);
}

// One row of the decision table. The rows follow want = keepAwake && (!onlyWhileActive ||
// agentRunning || phoneLive): {true, true, false, true} is held because of the phone alone, and
// {true, true, false, false} is not held.
struct DecisionCase {
    bool keepAwake;
    bool onlyWhileActive;
    bool agentRunning;
    bool phoneLive;
    bool want;
};

class KeepAwakeDecision : public CompanionFixture, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(KeepAwakeDecision, FollowsTheSettingsAgentsAndPhone) {
    const auto& c = GetParam();
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", c.phoneLive}});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    // The agent is listed with its full path and must still be recognised as claude; zsh stands
    // for a process that is no agent.
    processListing.names = std::string(c.agentRunning ? "/usr/local/bin/claude\n" : "zsh\n");
    auto& s = start();
    s.setKeepAwake(c.keepAwake);
    s.setKeepAwakeOnlyWhileActive(c.onlyWhileActive);
    // A second presence request is the sign that the first reply has been dealt with. After only
    // one, the reply could still be on its way and the guard would be judged too early.
    ASSERT_TRUE(waitFor([&] { return server.count("presence") >= 2; }));
    EXPECT_EQ(s.sleepGuardActive(), c.want);
    // A held guard is one running child process, and a released one leaves none behind.
    EXPECT_EQ(processes.running(), c.want ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, KeepAwakeDecision,
                         ::testing::Values(DecisionCase{false, true, true, true, false},
                                           DecisionCase{false, false, false, false, false},
                                           DecisionCase{true, false, false, false, true},
                                           DecisionCase{true, true, true, false, true},
                                           DecisionCase{true, true, false, true, true},
                                           DecisionCase{true, true, false, false, false}));

class KeepAwakeTiming : public CompanionFixture {};

// The processes are looked at on the app's own clock: an agent that starts is held for, and one
// that ends let go, whether or not a server is configured or the voice launcher is on.
struct WatchCase {
    std::string_view name;
    bool configured;
    bool voiceLauncher;
};

// googletest finds this overload through the argument's namespace and prints the case by name
// instead of as raw bytes.
void PrintTo(const WatchCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepAwakeWatch : public CompanionFixture, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(KeepAwakeWatch, HoldsWhileAnAgentRunsWhateverTheLoopDoes) {
    const auto& c = GetParam();
    if (c.configured) writeConfig();
    settings.setBool("remoteLauncherEnabled", c.voiceLauncher);
    auto& s = startLooked();
    EXPECT_FALSE(s.sleepGuardActive());
    processListing.names = std::string("codex\n");
    // No setter is called after the listing changes, so only the app's own next look at the
    // processes can turn the guard on here and off again below.
    EXPECT_TRUE(waitFor([&] { return s.sleepGuardActive(); }));
    EXPECT_EQ(s.activeLocalTools(), std::vector{SupportedAgentTool::codex});
    processListing.names = std::string("zsh\n");
    EXPECT_TRUE(waitFor([&] { return !s.sleepGuardActive(); }));
    EXPECT_TRUE(s.activeLocalTools().empty());
}

INSTANTIATE_TEST_SUITE_P(Loop, KeepAwakeWatch,
                         ::testing::Values(WatchCase{"Listening", true, true},
                                           WatchCase{"NoConfig", false, true},
                                           WatchCase{"LauncherOff", true, false},
                                           WatchCase{"LauncherOffNoConfig", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeepAwakeTiming, SettingWritesDecideAtOnce) {
    settings.setBool("remoteLauncherEnabled", false);
    auto& s = start();
    EXPECT_FALSE(s.sleepGuardActive());
    // The event loop does not run between a write and its check, so the setter itself must decide.
    // Dropping the activity condition holds the guard though nothing runs, and turning keep-awake
    // off ends the child.
    s.setKeepAwakeOnlyWhileActive(false);
    EXPECT_TRUE(s.sleepGuardActive());
    s.setKeepAwake(false);
    EXPECT_FALSE(s.sleepGuardActive());
    EXPECT_EQ(processes.running(), 0);
}

TEST_F(KeepAwakeTiming, ADeadKeepAwakeChildShowsAsOff) {
    // Without the activity condition the guard is held from the start, which gives the test a
    // child to lose.
    settings.setBool("keepAwakeOnlyWhileActive", false);
    settings.setBool("remoteLauncherEnabled", false);
    auto& s = start();
    ASSERT_TRUE(s.sleepGuardActive());
    *processes.owned.back() = false; // it died on its own
    processes.startSucceeds = false; // and cannot be started again
    // Keep-awake was already on; the equal write only makes the app decide again. It finds the
    // child gone and a new one refused, and must report off and not the state it last believed.
    s.setKeepAwake(true);
    EXPECT_FALSE(s.sleepGuardActive());
}

TEST_F(KeepAwakeTiming, AStoppedLoopStillCountsTheLastLivePhone) {
    server.setScript([](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", true}});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.phoneLive() && s.sleepGuardActive(); }));
    // With the launcher off, the last presence reply is what the app has left to go by. The equal
    // write that follows forces a new decision, which must still count the phone as live.
    s.setRemoteLauncherEnabled(false);
    s.setKeepAwake(true);
    EXPECT_TRUE(s.phoneLive());
    EXPECT_TRUE(s.sleepGuardActive());
}

} // namespace
} // namespace ovramac
