#include "MenuPanel.h"
#include "ProjectsSection.h"
#include "Symbols.h"
#include "TextStyles.h"
#include "TrayController.h"

#include "../app/CompanionFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

// The panel on a real state object; the server answers presence as `presence` says.
class MenuPanelTest : public CompanionFixture {
protected:
    MenuPanel& open() {
        panel = std::make_unique<MenuPanel>(*state);
        panel->show();
        return *panel;
    }
    template <class W> W* find(const char* name) const {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    bool shown(const char* name) const { return find<QWidget>(name)->isVisible(); }
    std::vector<QWidget*> projectRows() const {
        std::vector<QWidget*> rows;
        for (auto* row : panel->findChildren<QWidget*>(QStringLiteral("projectRow")))
            if (!row->isHidden()) rows.push_back(row);
        return rows;
    }
    void TearDown() override {
        panel.reset();
        CompanionFixture::TearDown();
    }

    std::unique_ptr<MenuPanel> panel;
};

TEST_F(MenuPanelTest, AFreshStartShowsTheBareRows) {
    start();
    open();
    EXPECT_EQ(text("statusText"), "Checking Ovra server...");
    EXPECT_EQ(find<QLabel>("statusDot")->property("color").value<QColor>(), TextStyles::red());
    EXPECT_FALSE(shown("lastLaunched"));
    EXPECT_FALSE(shown("activeRow"));
    EXPECT_FALSE(shown("readyText"));
    EXPECT_FALSE(shown("pauseButton"));
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep Mac awake (Standby)");
    EXPECT_TRUE(shown("onlyWhileActiveSwitch"));
    EXPECT_EQ(find<QCheckBox>("onlyWhileActiveSwitch")->text(), "Only while agents or iPhone are active");
    EXPECT_EQ(find<QCheckBox>("voiceLauncherSwitch")->text(), "Voice session launcher");
    EXPECT_TRUE(shown("projectsEmpty"));
    EXPECT_EQ(text("projectsHeading"), "Approved Projects");
    EXPECT_EQ(text("projectsEmpty"), "No projects approved yet");
    EXPECT_EQ(find<QPushButton>("addProjectButton")->text(), "Add Project Folder...");
    EXPECT_EQ(find<QPushButton>("quitButton")->text(), "Quit OvraMac");
    EXPECT_EQ(panel->width(), 300);
}

TEST(MenuPanelDot, FollowsTheConnectionThenThePhone) {
    EXPECT_EQ(MenuPanel::dotColor(false, true), TextStyles::red());
    EXPECT_EQ(MenuPanel::dotColor(false, false), TextStyles::red());
    EXPECT_EQ(MenuPanel::dotColor(true, true), TextStyles::green());
    EXPECT_EQ(MenuPanel::dotColor(true, false), TextStyles::orange());
}

TEST_F(MenuPanelTest, ConnectedRowsFollowTheState) {
    bool live = false;
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", live}});
        return FakeOvraServer::idle(r);
    });
    std::filesystem::create_directories(home / ".local/bin");
    for (const auto* tool : {"codex", "claude"}) {
        std::ofstream(home / (std::string(".local/bin/") + tool)) << "#!/bin/sh\n";
        std::filesystem::permissions(home / (std::string(".local/bin/") + tool),
                                     std::filesystem::perms::owner_all);
    }
    processes.output = "codex\n/usr/local/bin/gemini\n";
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
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep Mac awake (Active)");

    live = true;
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }));
    EXPECT_EQ(text("statusText"), "iPhone is Live");
    EXPECT_EQ(find<QLabel>("statusDot")->property("color").value<QColor>(), TextStyles::green());

    find<QPushButton>("pauseButton")->click();
    EXPECT_TRUE(waitFor([&] { return shown("lastLaunched"); }));
    EXPECT_EQ(text("lastLaunched"), "Sent pause signal to agents");
}

TEST_F(MenuPanelTest, SwitchesWriteTheirProperties) {
    settings.setBool("remoteLauncherEnabled", false);
    start();
    open();
    find<QCheckBox>("onlyWhileActiveSwitch")->click();
    EXPECT_FALSE(state->keepAwakeOnlyWhileActive());
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep Mac awake (Active)");

    find<QCheckBox>("keepAwakeSwitch")->click();
    EXPECT_FALSE(state->keepAwake());
    EXPECT_FALSE(shown("onlyWhileActiveSwitch"));
    EXPECT_EQ(find<QCheckBox>("keepAwakeSwitch")->text(), "Keep Mac awake (Standby)");
    find<QCheckBox>("keepAwakeSwitch")->click();
    EXPECT_TRUE(shown("onlyWhileActiveSwitch"));
    EXPECT_FALSE(find<QCheckBox>("onlyWhileActiveSwitch")->isChecked());

    EXPECT_FALSE(find<QCheckBox>("voiceLauncherSwitch")->isChecked());
    find<QCheckBox>("voiceLauncherSwitch")->click();
    EXPECT_TRUE(state->remoteLauncherEnabled());
    EXPECT_TRUE(state->isListening());
    EXPECT_EQ(settings.boolValue("remoteLauncherEnabled"), true);
}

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
    const auto a = project("A", "twin", "cursor");
    const auto b = project("B", "twin", "codex");
    writeProjects({a, b});
    start();
    open();
    ASSERT_EQ(projectRows().size(), 2U);
    EXPECT_FALSE(shown("projectsEmpty"));

    auto* firstTool = projectRows()[0]->findChild<QToolButton*>(QStringLiteral("projectTool"));
    EXPECT_EQ(firstTool->text(), "cursor");
    QStringList items;
    for (auto* action : firstTool->menu()->actions())
        items << action->text();
    EXPECT_EQ(items,
              (QStringList{"Claude Code", "Antigravity", "Codex", "Grok Build", "Gemini CLI", "OpenCode"}));
    firstTool->menu()->actions()[2]->trigger();
    EXPECT_EQ(state->projects()[0].defaultTool, "codex");
    EXPECT_EQ(projectRows()[0]->findChild<QToolButton*>(QStringLiteral("projectTool"))->text(), "Codex");

    // Same names, told apart by id: the second row launches and removes its own project.
    projectRows()[1]->findChild<QPushButton*>(QStringLiteral("projectName"))->click();
    ASSERT_EQ(processes.detached.size(), 1U);
    EXPECT_EQ(processes.detached[0].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + b.path + "' && codex"));
    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(state->projects().size(), 1U);
    EXPECT_EQ(state->projects()[0].id, "B");
    ASSERT_EQ(projectRows().size(), 1U);
    EXPECT_EQ(projectRows()[0]->property("projectId").toString(), "B");

    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    EXPECT_TRUE(projectRows().empty());
    EXPECT_TRUE(shown("projectsEmpty"));

    picker.next = a.path;
    find<QPushButton>("addProjectButton")->click();
    EXPECT_EQ(projectRows().size(), 1U);
    EXPECT_FALSE(shown("projectsEmpty"));
}

TEST_F(MenuPanelTest, ProjectRowsShowTheToolsRunningInTheirFolders) {
    const auto web = project("1", "web", "claude");
    const auto website = project("2", "website", "codex");
    writeProjects({web, website});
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
    EXPECT_EQ(badgeText(0), "Claude Code, Codex");
    EXPECT_EQ(badge(0)->accessibleName(), "Running: Claude Code, Codex");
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
    QTest::qWait(50);
}

} // namespace
} // namespace ovramac

namespace ovramac {
namespace {

class TrayIconTest : public testing::CompanionFixture {};

QImage imageOf(const QIcon& icon) {
    return icon.pixmap(QSize(22, 22)).toImage();
}

TEST_F(TrayIconTest, FollowsThePhoneWithoutThePanelOpen) {
    bool live = false;
    server.setScript([&](const testing::FakeOvraServer::Request& r) {
        if (r.tool == "presence") return testing::FakeOvraServer::structured({{"phone_live", live}});
        return testing::FakeOvraServer::idle(r);
    });
    writeConfig();
    start();
    TrayController tray(*state);
    EXPECT_FALSE(tray.panel()->isVisible());
    ASSERT_NE(imageOf(Symbols::waveform(true)), imageOf(Symbols::waveform(false)));
    EXPECT_EQ(imageOf(tray.trayIcon()->icon()), imageOf(Symbols::waveform(false)));

    live = true;
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }));
    EXPECT_EQ(imageOf(tray.trayIcon()->icon()), imageOf(Symbols::waveform(true)));
    live = false;
    ASSERT_TRUE(waitFor([&] { return !state->phoneLive(); }));
    EXPECT_EQ(imageOf(tray.trayIcon()->icon()), imageOf(Symbols::waveform(false)));
    EXPECT_FALSE(tray.panel()->isVisible());
}

} // namespace
} // namespace ovramac
