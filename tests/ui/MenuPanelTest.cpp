/*
 * Checks that the panel and the tray menu agree with the application state in both directions:
 * clicks must reach the state and the stored settings, and changes in the state must show in the
 * widgets. Widgets are looked up by object name, so renaming one breaks its tests. The usual order
 * is to prepare settings, files and fakes, then call start() and open(), then act. What depends on
 * the server or on a later pass over the processes is awaited with waitFor, while the effects of a
 * click are mostly checked at once.
 */
#include "MenuPanel.h"
#include "ProjectsSection.h"
#include "RecentLaunchesView.h"
#include "TextStyles.h"
#include "TrayController.h"

#include "PanelFixture.h"
#include "fakes/FailingSettingsStore.h"
#include "ovramac/AutostartEntry.h"
#include "ovramac/app/AppVersion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

// The panel on a real state object; the server answers presence as `presence` says.
class MenuPanelTest : public testing::PanelFixture {};

TEST_F(MenuPanelTest, AFreshStartShowsTheBareRows) {
    start();
    open(false);
    // No configuration was written and no answer has come, so this is the status before anything
    // is known.
    EXPECT_EQ(text("statusText"), "Checking Ovra server...");
    // The dot carries its colour as a dynamic property, so the test reads that and not pixels.
    EXPECT_EQ(find<QLabel>("statusDot")->property("color").value<QColor>(), TextStyles::red());
    EXPECT_FALSE(shown("lastLaunched"));
    EXPECT_FALSE(shown("activeRow"));
    EXPECT_FALSE(shown("readyText"));
    EXPECT_FALSE(shown("pauseButton"));
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep computer awake (Standby)");
    EXPECT_TRUE(shown("onlyWhileActiveSwitch"));
    EXPECT_EQ(find<QCheckBox>("onlyWhileActiveSwitch")->text(), "Only while agents or iPhone are active");
    EXPECT_EQ(find<QCheckBox>("voiceLauncherSwitch")->text(), "Voice session launcher");
    EXPECT_TRUE(shown("projectsEmpty"));
    EXPECT_EQ(text("projectsHeading"), "Approved Projects");
    EXPECT_EQ(text("projectsEmpty"), "No projects approved yet");
    EXPECT_EQ(find<QPushButton>("addProjectButton")->text(), "Add Project Folder...");
    EXPECT_EQ(find<QPushButton>("quitButton")->text(), "Quit OvraMac");
    EXPECT_EQ(find<QPushButton>("connectServerButton")->text(), "Connect to Server...");
    EXPECT_TRUE(shown("connectServerButton"));
    // The buttons of the bottom rows look like the platform's buttons, framed.
    for (const char* name : {"addProjectButton", "quitButton", "connectServerButton"}) {
        EXPECT_FALSE(find<QPushButton>(name)->isFlat()) << name;
        EXPECT_TRUE(find<QPushButton>(name)->styleSheet().isEmpty()) << name;
    }
    EXPECT_EQ(panel->width(), 300);
}

TEST_F(MenuPanelTest, NoticesShowAsPlainTextUntilTheirCauseIsGone) {
    std::filesystem::create_directories(home / ".ovra");
    // The text is not JSON, so the list cannot be read, and it contains markup, which a label left
    // to detect rich text could render.
    std::ofstream(home / ".ovra/mac-projects.json") << "<b>not a list</b>";
    start();
    open();
    EXPECT_FALSE(shown("lastLaunched"));
    ASSERT_TRUE(shown("notices"));
    EXPECT_EQ(find<QLabel>("notices")->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("notices"),
              QString::fromUtf8(
                  "Your project list couldn\u2019t be read; it was kept as ~/.ovra/mac-projects.json.bak"));
    // The fake picker hands this folder to the next request. Adding it saves a good list, which
    // removes the cause of the notice.
    picker.next = home.path();
    state->addProjectFolder();
    EXPECT_FALSE(shown("notices"));
}

// The first argument is the connection, the second the phone. Without a connection the dot is red
// even if the phone was last known to be live.
TEST(MenuPanelDot, FollowsTheConnectionThenThePhone) {
    EXPECT_EQ(MenuPanel::dotColor(false, true), TextStyles::red());
    EXPECT_EQ(MenuPanel::dotColor(false, false), TextStyles::red());
    EXPECT_EQ(MenuPanel::dotColor(true, true), TextStyles::green());
    EXPECT_EQ(MenuPanel::dotColor(true, false), TextStyles::orange());
}

TEST_F(MenuPanelTest, ConnectedRowsFollowTheState) {
    bool live = false;
    // The script captures `live` by reference, so setting it further down changes what later
    // presence calls answer.
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", live}});
        return FakeOvraServer::idle(r);
    });
    std::filesystem::create_directories(home / ".local/bin");
    for (const auto* tool : {"codex", "claude"}) {
        // An installed tool is a file in ~/.local/bin with its execute bit set; the content does
        // not matter, as it is not run here.
        std::ofstream(home / (std::string(".local/bin/") + tool)) << "#!/bin/sh\n";
        std::filesystem::permissions(home / (std::string(".local/bin/") + tool),
                                     std::filesystem::perms::owner_all);
    }
    // Running and installed are separate lists. Gemini runs without being installed in the test's
    // home, and Claude is installed without running, so "Active" and "Ready" below name different
    // tools. The listing may give a bare name or a full path.
    processListing.names = std::string("codex\n/usr/local/bin/gemini\n");
    writeConfig();
    start();
    open();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    EXPECT_EQ(text("statusText"), QString::fromUtf8("Connected \u00b7 iPhone idle"));
    EXPECT_EQ(find<QLabel>("statusDot")->property("color").value<QColor>(), TextStyles::orange());
    EXPECT_TRUE(shown("activeRow"));
    EXPECT_EQ(text("activeText"), "Active: Codex, Gemini CLI");
    EXPECT_TRUE(shown("pauseButton"));
    EXPECT_EQ(find<QPushButton>("pauseButton")->text(), "Signal Pause to Agents");
    EXPECT_EQ(text("readyText"), "Ready: Claude Code, Codex");
    // The hold is limited to times of activity by default, and the running agents count as
    // activity.
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep computer awake (Active)");

    live = true;
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }));
    EXPECT_EQ(text("statusText"), "iPhone is Live");
    EXPECT_EQ(find<QLabel>("statusDot")->property("color").value<QColor>(), TextStyles::green());

    find<QPushButton>("pauseButton")->click();
    // The click starts a call to the server, and the line appears after its answer, hence the
    // wait.
    EXPECT_TRUE(waitFor([&] { return shown("lastLaunched"); }));
    EXPECT_EQ(text("lastLaunched"), "Sent pause signal to agents");
}

// Under the status line, the cause while it lasts, wrapped within the panel.
TEST_F(MenuPanelTest, TheDetailLineShowsUnderTheStatusWhileItsCauseLasts) {
    // Read by the script at each presence call: while true the server answers 401, and clearing it
    // lets the same running state recover.
    std::atomic<bool> refused{true};
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence" && refused) return FakeOvraServer::Reply{401, ""};
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    start();
    open();
    // No call has been answered yet, so there is no cause to show.
    EXPECT_FALSE(shown("statusDetail"));
    ASSERT_TRUE(waitFor([&] { return shown("statusDetail"); }));
    settle();
    const auto* detail = find<QLabel>("statusDetail");
    EXPECT_EQ(text("statusText"), "Offline, retrying");
    EXPECT_EQ(detail->accessibleName(), "The server refused the access key. Connect again with a new key.");
    // The shown text has zero-width spaces (U+200B) added, which let a long word break across
    // lines. The accessible name goes without them, so a screen reader gets the plain sentence.
    EXPECT_EQ(QString(detail->text()).remove(QChar(0x200B)), detail->accessibleName());
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    const auto* status = find<QLabel>("statusText");
    // Both points are mapped to the panel's coordinates, since the labels' own positions are
    // relative to their parents: the detail's top must not lie above the status line's bottom.
    EXPECT_GE(detail->mapTo(panel.get(), QPoint(0, 0)).y(),
              status->mapTo(panel.get(), QPoint(0, status->height())).y());
    EXPECT_LE(detail->mapTo(panel.get(), QPoint(detail->width(), 0)).x(), panel->width());
    // Measures the room the wrapped text needs at the label's width, with 10000 as a height it
    // will not reach. A word that cannot be broken would make the result wider than the label.
    const auto needed = detail->fontMetrics().boundingRect(QRect(0, 0, detail->width(), 10000),
                                                           Qt::TextWordWrap, detail->text());
    EXPECT_LE(needed.width(), detail->width());
    EXPECT_LE(needed.height(), detail->height());

    refused = false;
    EXPECT_TRUE(waitFor([&] { return !shown("statusDetail"); }));
    EXPECT_EQ(text("statusText"), QString::fromUtf8("Connected \u00b7 iPhone idle"));
}

TEST_F(MenuPanelTest, SwitchesWriteTheirProperties) {
    // Stored before start(), so the state begins with the launcher off and the click below is what
    // turns it on.
    settings.setBool("remoteLauncherEnabled", false);
    start();
    open();
    find<QCheckBox>("onlyWhileActiveSwitch")->click();
    EXPECT_FALSE(state->keepAwakeOnlyWhileActive());
    // With the limit to active times lifted, the hold begins at once though no agent runs, so the
    // word changes from Standby to Active.
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep computer awake (Active)");

    find<QCheckBox>("keepAwakeSwitch")->click();
    EXPECT_FALSE(state->keepAwake());
    // Greyed, not hidden: the switches under it keep their places.
    EXPECT_TRUE(shown("onlyWhileActiveSwitch"));
    EXPECT_FALSE(find<QCheckBox>("onlyWhileActiveSwitch")->isEnabled());
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep computer awake (Standby)");
    find<QCheckBox>("keepAwakeSwitch")->click();
    EXPECT_TRUE(shown("onlyWhileActiveSwitch"));
    EXPECT_TRUE(find<QCheckBox>("onlyWhileActiveSwitch")->isEnabled());
    // The inner switch keeps its own value while it is greyed: it was unchecked before and comes
    // back unchecked.
    EXPECT_FALSE(find<QCheckBox>("onlyWhileActiveSwitch")->isChecked());

    EXPECT_FALSE(find<QCheckBox>("voiceLauncherSwitch")->isChecked());
    find<QCheckBox>("voiceLauncherSwitch")->click();
    EXPECT_TRUE(state->remoteLauncherEnabled());
    EXPECT_TRUE(state->isListening());
    EXPECT_EQ(settings.boolValue("remoteLauncherEnabled"), true);
}

// With nothing on the system that can keep it awake, the row says so in place of "Standby", and
// the longer words stay within the panel.
TEST_F(MenuPanelTest, TheKeepAwakeRowSaysWhenNothingCanHold) {
    // Keeping awake without the activity limit makes the state want a hold from the start; the
    // next line makes the program that would provide it fail to start.
    settings.setBool("keepAwakeOnlyWhileActive", false);
    processes.startSucceeds = false;
    start();
    open();
    auto* row = find<QCheckBox>("keepAwakeSwitch");
    EXPECT_TRUE(state->sleepGuardUnavailable());
    // The row may break its words with a newline to fit the width, so newlines are turned into
    // blanks before comparing.
    EXPECT_EQ(row->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
              "Keep computer awake (unavailable: no sleep inhibitor on this system)");
    EXPECT_LE(row->sizeHint().width(), row->width());
    EXPECT_LE(panel->width(), 300);

    // Switched off, nothing is wanted, so nothing is missing either.
    row->click();
    // The flag needs both a wanted hold and a failed one; dropping the wish clears it.
    EXPECT_FALSE(state->sleepGuardUnavailable());
    EXPECT_EQ(row->text(), "Keep computer awake (Standby)");
}

TEST_F(MenuPanelTest, TheTerminalChoiceWritesAndFollowsTheSetting) {
    settings.setString("terminal", "tmux");
    start();
    open();
    auto* choice = find<QComboBox>("terminalModeChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentData().toString(), "tmux");
    choice->setCurrentIndex(choice->findData(QStringLiteral("window")));
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the test sends the
    // signal itself; without it nothing would be written.
    emit choice->activated(choice->currentIndex());
    EXPECT_EQ(state->terminalMode(), "window");
    EXPECT_EQ(settings.stringValue("terminal"), "window");
    // Written elsewhere (the command line), the choice follows.
    state->setTerminalMode("auto");
    EXPECT_EQ(choice->currentData().toString(), "auto");
}

// A switch flips itself when clicked; where the write did not reach the store, the setting did
// not change, and neither does what the panel shows: it flips back, and the notice says why.
TEST_F(MenuPanelTest, ControlsGoBackWhenTheirWriteFails) {
    settings.setBool("remoteLauncherEnabled", false);
    // Wraps the real fake store and passes calls on until failWith is set. It has to be in place
    // before start(), which hands the store to the state.
    testing::FailingSettingsStore failing(settings);
    settingsStore = &failing;
    start();
    open();
    // Set once the panel is open, so startup is not affected and the writes from the clicks are
    // what fail.
    failing.failWith = "No space left on device";
    for (const auto* name : {"keepAwakeSwitch", "onlyWhileActiveSwitch", "voiceLauncherSwitch",
                             "notifySwitch", "followSwitch"}) {
        auto* control = find<QCheckBox>(name);
        const bool before = control->isChecked();
        control->click();
        EXPECT_EQ(control->isChecked(), before) << name;
    }
    // The state must hold its old values too, not just the switches: these are the values from
    // before the clicks.
    EXPECT_TRUE(state->keepAwake());
    EXPECT_TRUE(state->keepAwakeOnlyWhileActive());
    EXPECT_FALSE(state->remoteLauncherEnabled());
    EXPECT_TRUE(state->notifyOnPhoneLaunches());
    EXPECT_FALSE(state->followAgents());
    auto* choice = find<QComboBox>("terminalModeChoice");
    choice->setCurrentIndex(choice->findData(QStringLiteral("tmux")));
    emit choice->activated(choice->currentIndex());
    // The choice was moved to tmux and has to return to the stored mode.
    EXPECT_EQ(choice->currentData().toString(), "auto");
    EXPECT_EQ(text("notices"),
              QString::fromUtf8("Couldn\u2019t save your settings: No space left on device"));

    // The store works again: the next write that succeeds keeps its switch flipped and takes the
    // notice away.
    failing.failWith.reset();
    find<QCheckBox>("voiceLauncherSwitch")->click();
    EXPECT_TRUE(find<QCheckBox>("voiceLauncherSwitch")->isChecked());
    EXPECT_FALSE(shown("notices"));
}

// A removal that was not saved leaves its row, and the panel says the folder is still approved.
TEST_F(MenuPanelTest, AnUnsavedRemovalLeavesTheRow) {
    settings.setBool("remoteLauncherEnabled", false);
    writeProjects({project("A", "secret", "claude")});
    start();
    open();
    // The predicate gets a path and says whether to refuse the write; returning true refuses it
    // whatever the path. It is set after writeProjects, so the list itself loads normally.
    fileSystem.failWrite = [](const std::string&) { return true; };
    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    settle();
    ASSERT_EQ(projectRows().size(), 1U);
    EXPECT_EQ(projectRows()[0]->property("projectId").toString(), "A");
    // Two notices joined by a newline: the failed save, and the name of the folder that therefore
    // stays approved.
    EXPECT_EQ(
        text("notices"),
        QString::fromUtf8("Couldn\u2019t save your projects: refused by the test\nsecret is still approved"));
}

// A stored name that matches no tool is shown as it stands. The match is case-sensitive: "claude"
// becomes "Claude Code", but "Claude" stays "Claude".
TEST(ToolMenuTitle, IsTheDisplayNameOrTheStoredText) {
    const std::vector<std::pair<std::string, QString>> rows{
        {"claude", "Claude Code"}, {"antigravity", "Antigravity"},
        {"codex", "Codex"},        {"grok-build", "Grok Build"},
        {"gemini", "Gemini CLI"},  {"opencode", "OpenCode"},
        {"cursor", "cursor"},      {"Claude", "Claude"}};
    for (const auto& [stored, title] : rows)
        EXPECT_EQ(ProjectsSection::toolTitle(stored), title) << stored;
}

TEST_F(MenuPanelTest, ProjectRowsFollowTheirProjects) {
    settings.setBool("remoteLauncherEnabled", false);
    // Both projects are called "twin", so a lookup by name would hit the wrong one. The first has
    // a tool the app does not know, which gives a menu without a check.
    const auto a = project("A", "twin", "cursor");
    const auto b = project("B", "twin", "codex");
    writeProjects({a, b});
    std::filesystem::create_directories(home / ".local/bin");
    for (const auto* tool : {"claude", "codex"}) {
        std::ofstream(home / (std::string(".local/bin/") + tool)) << "#!/bin/sh\n";
        std::filesystem::permissions(home / (std::string(".local/bin/") + tool),
                                     std::filesystem::perms::owner_all);
    }
    start();
    open();
    ASSERT_EQ(projectRows().size(), 2U);
    EXPECT_FALSE(shown("projectsEmpty"));

    // Every tool, the ones this computer lacks marked, and a check only at the current tool.
    const auto menuOf = [&](std::size_t row) {
        // Turns a row's tool menu into a list of strings, with a tick before the checked entry, so
        // text, order and check are compared in one go.
        QStringList items;
        for (auto* action :
             projectRows()[row]->findChild<QToolButton*>(QStringLiteral("projectTool"))->menu()->actions())
            items << (action->isChecked() ? QStringLiteral("\u2713 ") : QString()) + action->text();
        return items;
    };
    auto* firstTool = projectRows()[0]->findChild<QToolButton*>(QStringLiteral("projectTool"));
    EXPECT_EQ(firstTool->text(), "cursor");
    const QStringList none{"Claude Code",
                           "Antigravity (not installed)",
                           "Codex",
                           "Grok Build (not installed)",
                           "Gemini CLI (not installed)",
                           "OpenCode (not installed)"};
    EXPECT_EQ(menuOf(0), none);
    auto atCodex = none;
    atCodex[2] = QString::fromUtf8("\u2713 Codex");
    EXPECT_EQ(menuOf(1), atCodex);
    // Entry 2 of the menu is Codex, counting from 0.
    firstTool->menu()->actions()[2]->trigger();
    EXPECT_EQ(state->projects()[0].defaultTool, "codex");
    EXPECT_EQ(projectRows()[0]->findChild<QToolButton*>(QStringLiteral("projectTool"))->text(), "Codex");
    EXPECT_EQ(menuOf(0), atCodex);

    // Same names, told apart by id: the second row launches and removes its own project.
    clickLaunch(projectRows()[1]->findChild<QPushButton*>(QStringLiteral("projectName")));
    ASSERT_EQ(processes.detached.size(), 1U);
    // The launch closed the panel; the tray opens it again.
    EXPECT_FALSE(panel->isVisible());
    panel->show();
    // The tool's folder is added after the user's own PATH, so the user's entries win. The path is
    // that of project B, the row that was clicked.
    EXPECT_EQ(processes.detached[0].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + b.path + "' && PATH=\"$PATH\":'" +
                                                  home / ".local/bin" + "' && codex"));
    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    // A row removed from the panel may still wait for its deferred deletion, and would then be
    // found as a child. This carries out the pending deletions now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(state->projects().size(), 1U);
    EXPECT_EQ(state->projects()[0].id, "B");
    ASSERT_EQ(projectRows().size(), 1U);
    EXPECT_EQ(projectRows()[0]->property("projectId").toString(), "B");

    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    EXPECT_TRUE(projectRows().empty());
    // The offers to undo stand where the rows were; the empty note comes once they go.
    EXPECT_EQ(undoRows().size(), 2U);
    EXPECT_FALSE(shown("projectsEmpty"));

    // Approves the folder of the removed project A again through the button; the row has to come
    // back in place of the empty note.
    picker.next = a.path;
    find<QPushButton>("addProjectButton")->click();
    EXPECT_EQ(projectRows().size(), 1U);
    EXPECT_FALSE(shown("projectsEmpty"));
}

TEST_F(MenuPanelTest, ProjectRowsShowTheToolsRunningInTheirFolders) {
    const auto web = project("1", "web", "claude");
    const auto website = project("2", "website", "codex");
    writeProjects({web, website});
    // One tool runs in a subfolder of web and the other in web itself, and both count for that
    // row. The second project's name starts with the first's, yet its row has to stay without a
    // badge.
    processListing.listed = {{"claude", web.path + "/src"}, {"codex", web.path}};
    writeConfig();
    start();
    open();
    ASSERT_EQ(projectRows().size(), 2U);
    const auto badge = [&](std::size_t row) {
        return projectRows()[row]->findChild<QWidget*>(QStringLiteral("projectActivity"));
    };
    const auto badgeText = [&](std::size_t row) {
        return projectRows()[row]->findChild<QLabel*>(QStringLiteral("projectActivityText"))->text();
    };
    EXPECT_TRUE(badge(0)->isVisible());
    // In the project's line, shortened to leave the name room; whole in its tooltip and read out.
    EXPECT_TRUE(badgeText(0).startsWith("Claude Code")) << badgeText(0).toStdString();
    // The tooltip is plain text converted to rich text, which escapes markup characters.
    EXPECT_EQ(badge(0)->toolTip(), Qt::convertFromPlainText("Running: Claude Code, Codex"));
    EXPECT_EQ(badge(0)->accessibleName(), "Running: Claude Code, Codex");
    // No line of its own: the rows under it stay where they are.
    EXPECT_EQ(projectRows()[0]->height(), projectRows()[1]->height());
    EXPECT_FALSE(badge(1)->isVisible());

    // The next pass moves the agent; the rows follow without being rebuilt.
    QPointer<QWidget> firstRow = projectRows()[0];
    processListing.listed = {{"codex", website.path + "/app"}};
    ASSERT_TRUE(waitFor([&] { return badge(1)->isVisible(); }));
    EXPECT_EQ(badgeText(1), "Codex");
    EXPECT_FALSE(badge(0)->isVisible());
    EXPECT_EQ(firstRow, projectRows()[0]);
    // The row keeps to the panel's width.
    EXPECT_EQ(panel->width(), 300);
    // Ends the loop while the state object is still there to see its call cut short.
    state->setRemoteLauncherEnabled(false);
}

} // namespace
} // namespace ovramac

namespace ovramac {
namespace {

TEST_F(MenuPanelTest, TheRecentListOpensOnClickWithTheLastTenLaunches) {
    // The name holds an ampersand and a tag, which a label could take for a shortcut mark or for
    // markup; the line must show both as typed.
    writeProjects({project("1", "R&D <b>", "claude")});
    start();
    open();
    EXPECT_FALSE(shown("recentLaunches"));
    const std::string longPrompt(100, 'p');
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(QCoro::waitFor(
            state->launchProject(state->projects()[0], std::nullopt, i == 10 ? longPrompt : "task")));
    // The section appears with the first launch but starts folded; the toggle opens and closes the
    // list under it.
    EXPECT_TRUE(shown("recentLaunches"));
    EXPECT_FALSE(shown("recentList"));

    find<QToolButton>("recentToggle")->click();
    EXPECT_TRUE(shown("recentList"));
    const auto lines = panel->findChildren<QLabel*>(QStringLiteral("recentLine"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(lines[0]->text(), RecentLaunchesView::line(state->launcher().recentLaunches()[0]));
    EXPECT_TRUE(lines[0]->text().contains(QStringLiteral("R&D <b> \u00b7 Claude Code \u2014 ")));
    // The prompt is cut to 80 characters: 79 of the 100 letters and the ellipsis.
    EXPECT_TRUE(lines[0]->text().endsWith(QString(79, 'p') + QString::fromUtf8("\u2026")));
    // These launches were made on the computer, so the line must not name the phone as their
    // source.
    EXPECT_FALSE(lines[0]->text().contains(QStringLiteral("iPhone")));

    find<QToolButton>("recentToggle")->click();
    EXPECT_FALSE(shown("recentList"));
}

TEST_F(MenuPanelTest, TheNotifySwitchWritesTheSettingAndFollowsIt) {
    start();
    open();
    auto* notify = find<QCheckBox>("notifySwitch");
    EXPECT_EQ(notify->text(), "Notify on phone launches");
    EXPECT_TRUE(notify->isChecked());
    notify->click();
    EXPECT_FALSE(state->notifyOnPhoneLaunches());
    EXPECT_EQ(settings.boolValue("notifyOnPhoneLaunches"), false);
    // Changed through the state and not through the switch: the panel has to hear of it and
    // follow.
    state->setNotifyOnPhoneLaunches(true);
    EXPECT_TRUE(notify->isChecked());
}

TEST_F(MenuPanelTest, TheFollowSwitchIsOffAtFirstWritesTheSettingAndFollowsIt) {
    start();
    open();
    auto* follow = find<QCheckBox>("followSwitch");
    EXPECT_EQ(follow->text(), "Let the phone follow agents");
    EXPECT_FALSE(follow->isChecked());
    follow->click();
    EXPECT_TRUE(state->followAgents());
    EXPECT_EQ(settings.boolValue("followAgents"), true);
    // The other direction: a change made in the state moves the switch without a click.
    state->setFollowAgents(false);
    EXPECT_FALSE(follow->isChecked());
}

// The switch is the autostart entry: flipped on it writes it, and where it cannot, it flips back
// and the panel says why.
TEST_F(MenuPanelTest, TheStartAtLoginSwitchWritesTheAutostartEntry) {
    const auto entryPath = home / "config/autostart/ovramac.desktop";
    AutostartEntry entry{fileSystem, entryPath, "/usr/bin/ovramac"};
    // Set before start(), so that the panel is built with this entry and not the user's real one.
    loginItem = &entry;
    start();
    open();
    auto* startAtLogin = find<QCheckBox>("startAtLoginSwitch");
    EXPECT_EQ(startAtLogin->text(), "Start at login");
    EXPECT_FALSE(startAtLogin->isChecked());
    startAtLogin->click();
    EXPECT_TRUE(startAtLogin->isChecked());
    EXPECT_TRUE(std::filesystem::is_regular_file(entryPath));
    startAtLogin->click();
    EXPECT_FALSE(startAtLogin->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entryPath));

    // A FIFO now stands where the entry would go. It exists but is not a regular file, so
    // switching on has to be refused; opening a FIFO for writing would otherwise block until
    // something reads from it.
    ASSERT_EQ(::mkfifo(entryPath.c_str(), 0600), 0);
    startAtLogin->click();
    EXPECT_FALSE(startAtLogin->isChecked());
    EXPECT_EQ(text("notices"), QString::fromStdString("Couldn\u2019t save your settings: " + entryPath +
                                                      " is not a regular file"));
}

TEST_F(MenuPanelTest, TheKeepAwakeWordFollowsAChildThatEnds) {
    settings.setBool("keepAwakeOnlyWhileActive", false);
    settings.setBool("remoteLauncherEnabled", false);
    start();
    open();
    // The hold is on without waiting for agents, through a child process. Clearing the flag of the
    // last started child below makes it count as ended.
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep computer awake (Active)");
    *processes.owned.back() = false;
    // The end of the child is noticed while the event loop turns, so the word is awaited and not
    // checked at once.
    EXPECT_TRUE(waitFor(
        [&] { return find<QCheckBox>("keepAwakeSwitch")->text() == "Keep computer awake (Standby)"; }));
}

// Based on the companion fixture and not the panel one, because the tray controller brings its own
// panel.
class TrayIconTest : public testing::CompanionFixture {};

// Finds the about windows among the application's top-level widgets by object name. Hidden ones
// count as well, so an empty result means that the window was deleted, not just closed.
QList<QMessageBox*> aboutBoxes() {
    QList<QMessageBox*> boxes;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->objectName() == "aboutBox")
            boxes.push_back(box);
    return boxes;
}

// The context menu offers About between opening and quitting; it names the version and the licence,
// and a second click brings the same window forward instead of a second one.
TEST_F(TrayIconTest, AboutNamesTheVersionAndTheLicence) {
    start();
    TrayController tray(*state);
    QStringList entries;
    QAction* about = nullptr;
    for (auto* action : tray.trayIcon()->contextMenu()->actions()) {
        entries.push_back(action->text());
        if (action->text() == "About OvraMac") about = action;
    }
    // The order matters as much as the words.
    EXPECT_EQ(entries,
              (QStringList{"Open OvraMac", "Connect to Server...", "About OvraMac", "Quit OvraMac"}));
    ASSERT_NE(about, nullptr);

    about->trigger();
    auto boxes = aboutBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front()->isVisible());
    // Not modal, so triggering the action returns at once and the rest of the application stays
    // usable.
    EXPECT_FALSE(boxes.front()->isModal());
    EXPECT_EQ(boxes.front()->windowTitle(), "About OvraMac");
    EXPECT_EQ(boxes.front()->text(), QString::fromStdString("OvraMac " + std::string(appVersion)));
    EXPECT_TRUE(boxes.front()->informativeText().contains("MIT licence"));
    EXPECT_FALSE(appVersion.empty());

    // The window is still open: the count has to stay at one.
    about->trigger();
    EXPECT_EQ(aboutBoxes().size(), 1);
    boxes.front()->close();
    // Closing the window schedules its deletion, and this carries it out; before that the box
    // would still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(aboutBoxes().empty());
    // Asking for the about window must not open the panel along the way.
    EXPECT_FALSE(tray.panel()->isVisible());
}

} // namespace
} // namespace ovramac
