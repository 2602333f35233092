/*
 * Takes a settings write through a store that refuses it and then through the same store once it
 * works again. One parameterized test runs this course for each case, and the case brings the
 * write, the reading of the value and the check of what the value governs as functions. The
 * failure is switched on only after the app is up, so the start itself is an ordinary one.
 */
#include "fixtures/CompanionFixture.h"

#include "fakes/FailingSettingsStore.h"

#include <QSignalSpy>

namespace ovramac {
namespace {

using testing::CompanionFixture;

// The notice as the user reads it, with a typographic apostrophe. The part after the colon is the
// store's own error, the text the test puts in failWith.
const QString noSpace = QString::fromUtf8("Couldn\u2019t save your settings: No space left on device");

// A write the store does not take changes nothing: not the value, not its signal, not what the
// value sets off (the listen loop, the keep-awake hold). The panel says why until a write works.
struct UnsavedCase {
    std::string name;
    // Stored before the app starts.
    std::vector<std::pair<std::string, bool>> stored;
    // Must move the value away from what the app starts with: the second half of the test expects
    // a changed value and one signal.
    std::function<WriteResult(Companion&)> write;
    std::function<std::string(const Companion&)> value;
    Setting setting;
    // What the value sets off, as it stands; the same after a write that failed.
    std::function<bool(const Companion&)> effect;
};

// The struct is mostly functions, which googletest could not print in a readable way.
void PrintTo(const UnsavedCase& c, std::ostream* out) {
    *out << c.name;
}

class UnsavedSettings : public CompanionFixture, public ::testing::WithParamInterface<UnsavedCase> {
protected:
    // Wraps the fixture's own store, so that a write that does go through ends up in the same
    // settings.ini.
    testing::FailingSettingsStore failing{settings};
};

TEST_P(UnsavedSettings, ChangeNothingAndAreSaid) {
    const auto& c = GetParam();
    for (const auto& [key, on] : c.stored)
        settings.setBool(key, on);
    // Comes after the stored values, which go straight into the real store, and before start(), so
    // that the app is built on the failing one.
    settingsStore = &failing;
    auto& s = start();
    const auto before = c.value(s);
    const auto effect = c.effect(s);
    // The whole text of the file, so that a failed write can be shown to have left every key alone
    // and not just its own.
    const auto file = fileSystem.readFile(home / "settings.ini");
    // The spies are made after the start, so the signals of starting up are not counted.
    testing::SettingChanges changed(s, c.setting);
    QSignalSpy said(&s, &Companion::noticesChanged);
    QSignalSpy needsUser(&s, &Companion::needsUserChanged);
    QSignalSpy loop(&s.serverLink(), &ServerLink::listeningChanged);
    QSignalSpy hold(&s.keepAwakePolicy(), &KeepAwakePolicy::heldChanged);

    failing.failWith = "No space left on device";
    const auto written = c.write(s);
    // The caller learns of the failure from the result as well: it converts to false and carries
    // the store's error.
    EXPECT_FALSE(written);
    EXPECT_EQ(written.error, "No space left on device");
    EXPECT_EQ(c.value(s), before);
    EXPECT_EQ(c.effect(s), effect);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(loop.count(), 0);
    EXPECT_EQ(hold.count(), 0);
    EXPECT_EQ(fileSystem.readFile(home / "settings.ini"), file);
    EXPECT_EQ(said.count(), 1);
    EXPECT_TRUE(s.notices().contains(noSpace)) << s.notices().join(u'\n').toStdString();
    // Only the user can make room: the tray asks for attention until a write works.
    EXPECT_TRUE(s.needsUser());
    EXPECT_EQ(needsUser.count(), 1);

    // The very same write again, now accepted. The value changes and is announced once, and the
    // notice goes, which takes the notice and attention signals from 1 to 2 each.
    failing.failWith.reset();
    EXPECT_TRUE(c.write(s));
    EXPECT_NE(c.value(s), before);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(s.notices().contains(noSpace));
    EXPECT_EQ(said.count(), 2);
    EXPECT_FALSE(s.needsUser());
    EXPECT_EQ(needsUser.count(), 2);
}

// Turns a switch into text, since value() returns a string to suit the terminal mode as well.
const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };

// The two keep-awake cases start with the activity condition stored as off, which holds the guard
// from the start, so a write that slipped through could release it and be noticed.
// VoiceLauncherOff keeps the launcher on for the same reason: the loop must be listening to be
// stopped. Terminal and Notifications have no effect watched here, so theirs is a constant true.
INSTANTIATE_TEST_SUITE_P(
    EverySetting, UnsavedSettings,
    ::testing::Values(UnsavedCase{"VoiceLauncherOff",
                                  {},
                                  [](Companion& s) { return s.setRemoteLauncherEnabled(false); },
                                  [](const Companion& s) { return onOff(s.remoteLauncherEnabled()); },
                                  Setting::voiceLauncher,
                                  [](const Companion& s) { return s.isListening(); }},
                      UnsavedCase{"KeepAwakeOff",
                                  {{"keepAwakeOnlyWhileActive", false}, {"remoteLauncherEnabled", false}},
                                  [](Companion& s) { return s.setKeepAwake(false); },
                                  [](const Companion& s) { return onOff(s.keepAwake()); },
                                  Setting::keepAwake,
                                  [](const Companion& s) { return s.sleepGuardActive(); }},
                      UnsavedCase{"OnlyWhileActiveOn",
                                  {{"keepAwakeOnlyWhileActive", false}, {"remoteLauncherEnabled", false}},
                                  [](Companion& s) { return s.setKeepAwakeOnlyWhileActive(true); },
                                  [](const Companion& s) { return onOff(s.keepAwakeOnlyWhileActive()); },
                                  Setting::keepAwakeOnlyWhileActive,
                                  [](const Companion& s) { return s.sleepGuardActive(); }},
                      UnsavedCase{"Terminal",
                                  {{"remoteLauncherEnabled", false}},
                                  [](Companion& s) { return s.setTerminalMode(QStringLiteral("tmux")); },
                                  [](const Companion& s) { return s.terminalMode().toStdString(); },
                                  Setting::terminal,
                                  [](const Companion&) { return true; }},
                      UnsavedCase{"Notifications",
                                  {{"remoteLauncherEnabled", false}},
                                  [](Companion& s) { return s.setNotifyOnPhoneLaunches(false); },
                                  [](const Companion& s) { return onOff(s.notifyOnPhoneLaunches()); },
                                  Setting::notifyOnPhoneLaunches,
                                  [](const Companion&) { return true; }}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ovramac
