/*
 * Checks how AppSettings reads, writes and announces the user's settings, against a real settings
 * file in a temporary directory. A value set is first written to the store; only when that works
 * does it take effect and raise changed, while a failure is kept as a notice until a later write
 * succeeds. Starting at login takes another path: its state is the autostart entry on disk, so
 * those tests create, remove or block that file and compare what the settings say.
 */
#include "ovramac/app/AppSettings.h"

#include "ovramac/AutostartEntry.h"

#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FailingSettingsStore.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace ovramac {
namespace {

// Inserting into a set reports false for a duplicate, which is how a key, name or label used twice
// is caught. Each default must come back from parse unchanged, and both lookups must return the
// table's own row, not a copy. A switch has no value labels.
TEST(AppSettingsTable, NamesEachSettingOnceAndDefaultsToOneOfItsValues) {
    std::set<std::string_view> keys, names, labels;
    for (const auto& row : AppSettings::table()) {
        EXPECT_TRUE(keys.insert(row.storedKey).second) << row.storedKey;
        EXPECT_TRUE(names.insert(row.commandLineName).second) << row.commandLineName;
        EXPECT_TRUE(labels.insert(row.panelLabel).second) << row.panelLabel;
        EXPECT_EQ(row.parse(row.defaultValue), row.defaultValue) << row.commandLineName;
        EXPECT_EQ(&AppSettings::row(row.setting), &row);
        EXPECT_EQ(AppSettings::named(row.commandLineName), &row);
        // The panel shows a choice's values by these words, one each.
        EXPECT_EQ(row.valueLabels.size(), row.isSwitch() ? 0 : row.values.size()) << row.commandLineName;
    }
    EXPECT_EQ(AppSettings::named("volume"), nullptr);
}

class AppSettingsStore : public ::testing::Test {
protected:
    // Declared first so that the directory is removed last, after the store that keeps its file
    // there. These settings are given no autostart entry.
    testing::TempDir home;
    QtSettingsStore store{QString::fromStdString(home / "settings.ini")};
    AppSettings settings{store};
};

// Switches are stored as booleans and the terminal as its name; what the app does not know
// reads, and is written, as the default.
TEST_F(AppSettingsStore, ReadsAndWritesEachSettingInItsStoredForm) {
    store.setBool("keepAwake", false);
    store.setString("terminal", "Tmux");
    store.setBool("unrelated", true);
    // The list names what was found stored, not what differs from the default: terminal is in it
    // although "Tmux", with its capital, is no known value and reads as automatic. voiceLauncher
    // was never stored, so it is left out and reads as its default, on.
    EXPECT_EQ(settings.load(), (std::vector<Setting>{Setting::keepAwake, Setting::terminal}));
    EXPECT_FALSE(settings.isOn(Setting::keepAwake));
    EXPECT_TRUE(settings.isOn(Setting::voiceLauncher));
    EXPECT_EQ(settings.terminal(), TerminalMode::automatic);

    QSignalSpy changed(&settings, &AppSettings::changed);
    ASSERT_TRUE(settings.set(Setting::terminal, "tmux"));
    EXPECT_EQ(store.stringValue("terminal"), "tmux");
    ASSERT_TRUE(settings.setOn(Setting::notifyOnPhoneLaunches, false));
    EXPECT_EQ(store.boolValue("notifyOnPhoneLaunches"), false);
    ASSERT_TRUE(settings.set(Setting::terminal, "screen"));
    EXPECT_EQ(store.stringValue("terminal"), "auto");
    // One for each value that really changed: terminal to tmux, the phone notice to off, and
    // terminal back to auto, which is what the unknown "screen" became.
    EXPECT_EQ(changed.count(), 3);
    // Stored again though nothing changed.
    store.setString("terminal", "stale");
    // The value in memory is already auto, so nothing is announced, but the write must still
    // happen or the stale text would stay in the store.
    ASSERT_TRUE(settings.set(Setting::terminal, "auto"));
    EXPECT_EQ(store.stringValue("terminal"), "auto");
    EXPECT_EQ(changed.count(), 3);
}

// Following agents stays off until the user turns it on, and is kept as a boolean.
TEST_F(AppSettingsStore, FollowingAgentsIsOffUntilTurnedOn) {
    EXPECT_EQ(settings.load(), std::vector<Setting>{});
    EXPECT_FALSE(settings.isOn(Setting::followAgents));
    ASSERT_TRUE(settings.setOn(Setting::followAgents, true));
    EXPECT_EQ(store.boolValue("followAgents"), true);
    // A second object over the same store, so the value can only have come from what was written.
    AppSettings reloaded(store);
    EXPECT_EQ(reloaded.load(), std::vector<Setting>{Setting::followAgents});
    EXPECT_TRUE(reloaded.isOn(Setting::followAgents));
}

// A write the store did not take leaves the value and says why, until a write works.
TEST_F(AppSettingsStore, AFailedWriteChangesNothingAndIsSaidUntilOneWorks) {
    testing::FailingSettingsStore failing(store);
    AppSettings failingSettings(failing);
    QSignalSpy changed(&failingSettings, &AppSettings::changed);
    QSignalSpy said(&failingSettings, &AppSettings::saveNoticeChanged);
    failing.failWith = "Read-only file system";
    EXPECT_EQ(failingSettings.set(Setting::terminal, "tmux").error, "Read-only file system");
    EXPECT_FALSE(failingSettings.setOn(Setting::keepAwake, false));
    EXPECT_EQ(failingSettings.value(Setting::terminal), "auto");
    EXPECT_TRUE(failingSettings.isOn(Setting::keepAwake));
    EXPECT_EQ(changed.count(), 0);
    // Two writes failed for the same reason, so the notice appeared once and then stayed as it
    // was.
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(failingSettings.saveNotice(), "Couldn\u2019t save your settings: Read-only file system");
    // The failing store wraps the real one, where nothing may have arrived.
    EXPECT_EQ(store.stringValue("terminal"), std::nullopt);

    failing.failWith.reset();
    EXPECT_TRUE(failingSettings.set(Setting::terminal, "tmux"));
    EXPECT_EQ(failingSettings.value(Setting::terminal), "tmux");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(failingSettings.saveNotice(), "");
    // The second announcement is the notice being cleared by the write that worked.
    EXPECT_EQ(said.count(), 2);
}

// Starting at login is the autostart entry itself: read from it, written to it, never stored.
class AppSettingsLoginItem : public AppSettingsStore {
protected:
    std::string entryPath() const { return home / "config/autostart/ovramac.desktop"; }

    testing::TestFileSystem fileSystem{home.path()};
    AutostartEntry entry{fileSystem, entryPath(), "/usr/bin/ovramac"};
    // Shares its store with the inherited settings, but has the login item that those lack.
    AppSettings withEntry{store, entry};
};

TEST_F(AppSettingsLoginItem, IsWhetherTheEntryIsThereAndWritesOrRemovesIt) {
    std::filesystem::create_directories(home / "config/autostart");
    // The unnamed stream closes at the end of the statement, so the entry is complete on disk
    // before it is read.
    std::ofstream(entryPath()) << "[Desktop Entry]\n";
    // Nothing is listed as stored although the setting is on, because its state comes from the
    // entry.
    EXPECT_EQ(withEntry.load(), std::vector<Setting>{});
    EXPECT_TRUE(withEntry.isOn(Setting::startAtLogin));

    QSignalSpy changed(&withEntry, &AppSettings::changed);
    ASSERT_TRUE(withEntry.setOn(Setting::startAtLogin, false));
    EXPECT_FALSE(std::filesystem::exists(entryPath()));
    EXPECT_FALSE(withEntry.isOn(Setting::startAtLogin));
    ASSERT_TRUE(withEntry.setOn(Setting::startAtLogin, true));
    EXPECT_TRUE(std::filesystem::exists(entryPath()));
    EXPECT_EQ(changed.count(), 2);
    // Nothing of it in the defaults store, where it could disagree with the desktop.
    EXPECT_EQ(store.boolValue("startAtLogin"), std::nullopt);
    EXPECT_EQ(store.boolValue(""), std::nullopt);
}

// Removed or put there by hand while the app runs: read again, and told as a change.
TEST_F(AppSettingsLoginItem, ReloadingFollowsAnEntryChangedByHand) {
    withEntry.load();
    ASSERT_TRUE(withEntry.setOn(Setting::startAtLogin, true));
    QSignalSpy changed(&withEntry, &AppSettings::changed);
    std::filesystem::remove(entryPath());
    // The file was removed without the settings being told, so they show the old state until this
    // call. A second reload finds no difference and must stay silent.
    withEntry.reloadLoginItem();
    EXPECT_FALSE(withEntry.isOn(Setting::startAtLogin));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().value<Setting>(), Setting::startAtLogin);
    withEntry.reloadLoginItem();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppSettingsLoginItem, AnEntryThatCannotBeWrittenIsSaidWithItsReason) {
    std::filesystem::create_directories(home / "config/autostart");
    // A named pipe takes the entry's place: something is at the path, but it is not a regular
    // file, so the setting reads as off and the write is refused. Simply opening a pipe for
    // writing would block until a reader came.
    ASSERT_EQ(::mkfifo(entryPath().c_str(), 0600), 0);
    withEntry.load();
    EXPECT_FALSE(withEntry.isOn(Setting::startAtLogin));
    EXPECT_FALSE(withEntry.setOn(Setting::startAtLogin, true));
    EXPECT_FALSE(withEntry.isOn(Setting::startAtLogin));
    EXPECT_EQ(withEntry.saveNotice(),
              "Couldn\u2019t save your settings: " + entryPath() + " is not a regular file");
}

// Uses the inherited settings, which were built without an entry: turning it on reports failure
// and the value stays off.
TEST_F(AppSettingsLoginItem, WithoutALoginItemItIsOffAndCannotBeTurnedOn) {
    EXPECT_FALSE(settings.isOn(Setting::startAtLogin));
    EXPECT_FALSE(settings.setOn(Setting::startAtLogin, true));
    EXPECT_FALSE(settings.isOn(Setting::startAtLogin));
}

} // namespace
} // namespace ovramac
