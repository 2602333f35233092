#include "ProjectsSection.h"
#include "RecentLaunchesView.h"

#include "ovramac/app/ProjectStore.h"

#include "PanelFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <map>

namespace ovramac {
namespace {

using testing::PanelFixture;

class PanelBehaviour : public PanelFixture {
protected:
    // Where each control that flips a setting sits on the panel now, and the projects' buttons.
    std::map<std::string, std::string> switchPlaces() const {
        std::map<std::string, std::string> places;
        const auto place = [&](QWidget* widget, const QString& prefix = {}) {
            const QPoint at = widget->mapTo(panel.get(), QPoint(0, 0));
            places[(prefix + widget->objectName()).toStdString()] = QStringLiteral("%1,%2 %3x%4")
                                                                        .arg(at.x())
                                                                        .arg(at.y())
                                                                        .arg(widget->width())
                                                                        .arg(widget->height())
                                                                        .toStdString();
        };
        for (auto* box : panel->findChildren<QCheckBox*>())
            place(box);
        for (auto* choice : panel->findChildren<QComboBox*>())
            place(choice);
        // The projects' buttons too: a badge takes room in its row's line, not a line of its own.
        // (A name may be shortened beside it; where it starts does not move.)
        for (std::size_t row = 0; row < projectRows().size(); ++row) {
            const QString which = QStringLiteral("row %1 ").arg(row);
            place(projectRows()[row]->findChild<QWidget*>(QStringLiteral("projectTool")), which);
            place(projectRows()[row]->findChild<QWidget*>(QStringLiteral("projectRemove")), which);
            const QPoint name = projectRows()[row]
                                    ->findChild<QWidget*>(QStringLiteral("projectName"))
                                    ->mapTo(panel.get(), QPoint());
            places[(which + "name starts").toStdString()] =
                QStringLiteral("%1,%2").arg(name.x()).arg(name.y()).toStdString();
        }
        place(find<QWidget>("addProjectButton"));
        return places;
    }
    QPushButton* rowButton(std::size_t row, const char* name) const {
        return projectRows()[row]->findChild<QPushButton*>(QString::fromLatin1(name));
    }
};

TEST_F(PanelBehaviour, TheSwitchesHoldStillWhileRowsComeAndGo) {
    const auto web = project("1", "web", "claude");
    const auto docs = project("2", "docs", "codex");
    writeProjects({web, docs});
    writeConfig();
    start();
    // Opened before the server answers: the connect button and its detail are still there.
    open();
    const auto before = switchPlaces();
    ASSERT_GE(before.size(), 13U);

    // Agents start (the active row, the pause button, a project's badge), a launch is listed,
    // the server answers, and a notice comes.
    processListing.names = std::string("codex\n");
    processListing.listed = {{"codex", web.path}};
    ASSERT_TRUE(waitFor(
        [&] { return shown("activeRow") && shown("pauseButton") && state->serverConnected(); }, 20000));
    ASSERT_TRUE(QCoro::waitFor(state->launchProject(state->projects()[1])));
    picker.next = web.path;
    find<QPushButton>("addProjectButton")->click();
    panel->show();
    settle();
    ASSERT_TRUE(shown("notices"));
    ASSERT_TRUE(shown("recentLaunches"));
    EXPECT_EQ(switchPlaces(), before);

    // And they go again.
    processListing.names = std::string("");
    processListing.listed = std::nullopt;
    ASSERT_TRUE(waitFor([&] { return !shown("activeRow"); }, 20000));
    settle();
    EXPECT_FALSE(shown("pauseButton"));
    EXPECT_EQ(switchPlaces(), before);
}

class PanelUndo : public PanelBehaviour {
protected:
    void SetUp() override {
        PanelBehaviour::SetUp();
        writeProjects(three);
        start();
        open();
    }
    QPushButton* undoButton(const std::string& id) const {
        for (auto* row : undoRows())
            if (row->property("projectId").toString().toStdString() == id)
                return row->findChild<QPushButton*>(QStringLiteral("undoButton"));
        return nullptr;
    }
    const std::vector<ApprovedProject> three{namedProject("1", "api", "codex"),
                                             namedProject("2", "web", "gemini"),
                                             namedProject("3", "docs", "claude")};
};

TEST_F(PanelUndo, ARemovedProjectCanBePutBackWhereItWas) {
    EXPECT_TRUE(undoRows().empty());
    rowButton(1, "projectRemove")->click();
    settle();
    ASSERT_EQ(state->projects().size(), 2U);
    // The row becomes its own offer, in its place.
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"1", "removed 2", "3"}));
    ASSERT_EQ(undoRows().size(), 1U);
    EXPECT_EQ(undoRows()[0]->findChild<QLabel*>(QStringLiteral("undoText"))->text(), "Removed web.");
    EXPECT_EQ(undoButton("2")->text(), "Undo");
    EXPECT_EQ(undoButton("2")->accessibleName(), "Undo removing web");

    undoButton("2")->click();
    settle();
    // The same project (id, name, folder, tool) in the same place, in the list and in the file.
    EXPECT_EQ(state->projects(), three);
    EXPECT_EQ(ProjectsFile::load(home / ".ovra/mac-projects.json", fileSystem).projects, three);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"1", "2", "3"}));

    // Unused, the offer goes by itself and the project stays removed.
    rowButton(0, "projectRemove")->click();
    settle();
    ASSERT_EQ(undoRows().size(), 1U);
    ASSERT_TRUE(waitFor([&] { return undoRows().empty(); }, ProjectsSection::undoMilliseconds * 6));
    EXPECT_EQ(state->projects().size(), 2U);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"2", "3"}));
}

// A double click on Remove: the second click lands where the first one did, on the offer to undo,
// which takes no click away from the row under it.
TEST_F(PanelUndo, TwoQuickClicksOnRemoveRemoveOneProject) {
    auto* remove = rowButton(1, "projectRemove");
    const QPoint at = remove->mapTo(panel.get(), remove->rect().center());
    for (int click = 0; click < 2; ++click) {
        QWidget* under = panel->childAt(at);
        ASSERT_NE(under, nullptr) << click;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(panel.get(), at));
        settle();
    }
    EXPECT_EQ(state->projects(), (std::vector<ApprovedProject>{three[0], three[2]}));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"1", "removed 2", "3"}));
}

struct UndoOrder {
    std::string_view name;
    std::vector<std::size_t> removeRows; // by place on screen at each click
    std::vector<std::string> undoIds;
    std::vector<std::string> shownBeforeUndo;
};

class PanelUndoEach : public PanelUndo, public ::testing::WithParamInterface<UndoOrder> {};

// Every removal within its time can be undone, in any order, and each comes back in its place.
TEST_P(PanelUndoEach, PutsEveryProjectBackInItsPlace) {
    const auto& c = GetParam();
    for (const auto row : c.removeRows) {
        auto shown = shownRows();
        // The n-th row on screen, whatever it is; only project rows have Remove.
        ASSERT_LT(row, shown.size());
        ASSERT_FALSE(shown[row].starts_with("removed")) << shown[row];
        const auto id = shown[row];
        const auto rows = projectRows();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](QWidget* r) {
            return r->property("projectId").toString().toStdString() == id;
        });
        ASSERT_NE(found, rows.end());
        (*found)->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
        settle();
    }
    EXPECT_EQ(shownRows(), c.shownBeforeUndo);
    for (const auto& id : c.undoIds) {
        ASSERT_NE(undoButton(id), nullptr) << id;
        undoButton(id)->click();
        settle();
    }
    EXPECT_EQ(state->projects(), three);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(undoRows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PanelUndoEach,
    ::testing::Values(UndoOrder{"TwoInTheirOrder", {0, 2}, {"1", "3"}, {"removed 1", "2", "removed 3"}},
                      UndoOrder{"TwoLastFirst", {0, 2}, {"3", "1"}, {"removed 1", "2", "removed 3"}},
                      UndoOrder{"NeighboursTopFirst", {0, 1}, {"1", "2"}, {"removed 1", "removed 2", "3"}},
                      UndoOrder{"NeighboursBottomFirst", {1, 0}, {"2", "1"}, {"removed 1", "removed 2", "3"}},
                      UndoOrder{
                          "NeighboursUndoneTopFirst", {1, 0}, {"1", "2"}, {"removed 1", "removed 2", "3"}},
                      UndoOrder{"All", {0, 1, 2}, {"2", "3", "1"}, {"removed 1", "removed 2", "removed 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelBehaviour, AFolderApprovedAlreadyIsSaidAsTheCommandLineSaysIt) {
    const auto web = project("1", "web", "claude");
    writeProjects({web});
    start();
    open();
    picker.next = web.path;
    find<QPushButton>("addProjectButton")->click();
    panel->show();
    settle();
    EXPECT_EQ(state->projects().size(), 1U);
    ASSERT_TRUE(shown("notices"));
    EXPECT_EQ(text("notices").toStdString(), ProjectStore::approvedAlreadyLine(web.path, "web"));
    EXPECT_EQ(text("notices").toStdString(), web.path + " is approved already, as web");
}

TEST_F(PanelBehaviour, AProjectThatStartsClosesThePanelAndOneThatDoesNotKeepsItOpen) {
    auto gone = project("2", "gone", "claude");
    gone.path += "-deleted";
    writeProjects({project("1", "web", "claude"), gone});
    start();
    open();
    clickLaunch(rowButton(1, "projectName"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(shown("notices"));

    clickLaunch(rowButton(0, "projectName"));
    EXPECT_FALSE(panel->isVisible());
    ASSERT_EQ(state->launcher().recentLaunches().size(), 1U);

    // Shown as a window of its own, where no tray could open it again, it stays.
    panel->setClosesAfterLaunch(false);
    panel->show();
    settle();
    clickLaunch(rowButton(0, "projectName"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(state->launcher().recentLaunches().size(), 2U);
}

TEST_F(PanelBehaviour, ARecentLineOpensItsProjectAgainWithTheSameTool) {
    writeProjects({project("1", "web", "claude"), project("2", "docs", "codex")});
    start();
    ASSERT_TRUE(QCoro::waitFor(
        state->launchProject(state->projects()[0], std::string("gemini"), std::string("fix it"))));
    ASSERT_TRUE(QCoro::waitFor(state->launchProject(state->projects()[1])));
    open();
    find<QToolButton>("recentToggle")->click();
    settle();
    auto lines = panel->findChildren<QLabel*>(QStringLiteral("recentLine"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1]->toolTip(), Qt::convertFromPlainText("Open web again with Gemini CLI"));
    EXPECT_EQ(RecentLaunchesView::actionText(state->launcher().recentLaunches()[1]),
              "Open web again with Gemini CLI");

    QTest::mouseClick(lines[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return state->launcher().recentLaunches().size() == 3; }));
    const auto& again = state->launcher().recentLaunches()[0];
    EXPECT_EQ(again.project, "web");
    EXPECT_EQ(again.tool, "Gemini CLI");
    EXPECT_EQ(again.toolId, "gemini");
    // A new launch of the project, not a replay of its instruction.
    EXPECT_TRUE(again.prompt.isEmpty());
    EXPECT_FALSE(panel->isVisible());

    // A project removed since is not opened from its line.
    state->removeProject(state->projects()[1]);
    panel->show();
    settle();
    lines = panel->findChildren<QLabel*>(QStringLiteral("recentLine"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[1]->isEnabled());
    EXPECT_TRUE(lines[1]->toolTip().isEmpty());
    QTest::mouseClick(lines[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(state->launcher().recentLaunches().size(), 3U);
}

// A followed agent that speaks shows what it says itself, as the phone hears it: a request it
// waits on, then that it works on once the request is answered.
TEST_F(PanelBehaviour, AFollowedAgentShowsItsOwnWord) {
    const auto web = project("1", "web", "claude");
    writeProjects({web});
    constexpr auto launch = "0123456789abcdef0123456789abcdef";
    followAgent(web, launch, "claude");
    auto& s = start();
    open();
    ASSERT_TRUE(waitFor([&] { return !rowsNamed("followedAgent").empty(); }));
    const auto token = s.agentSignals().issue(launch, web.path, SupportedAgentTool::claude);
    std::vector<std::string> replies;
    const auto hook = [&](std::string_view event, const std::string& fields) {
        s.agentSignals().takeHook(token, SupportedAgentTool::claude, event,
                                  R"({"session_id":"s1","hook_event_name":")" + std::string(event) + "\"" +
                                      fields + "}",
                                  [&](std::string output) { replies.push_back(std::move(output)); });
        settle();
    };
    hook("PermissionRequest", R"(,"tool_name":"Bash","tool_input":{"command":"npm test"})");
    EXPECT_EQ(text("followedAgent"), QStringLiteral("Claude Code: asks to run npm test"));
    hook("PostToolUse", R"(,"tool_name":"Bash")");
    EXPECT_EQ(text("followedAgent"), QStringLiteral("Claude Code: running"));
}

} // namespace
} // namespace ovramac
