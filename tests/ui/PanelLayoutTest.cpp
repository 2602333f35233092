#include "ElidedButton.h"
#include "ProjectsSection.h"
#include "Symbols.h"
#include "TextStyles.h"

#include "ovramac/LaunchRequest.h"

#include "PanelFixture.h"

#include <QKeySequence>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace ovramac {
namespace {

using testing::PanelFixture;

// What a button shows: "&&" is one "&", and a single "&" would underline the next letter.
QString shownOnButton(const QString& text) {
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

struct NameCase {
    std::string_view label;
    std::string name;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class ProjectNameShownVerbatim : public PanelFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ProjectNameShownVerbatim, OnItsButtonInItsToolMenuAndInTheLastLaunchLine) {
    const auto& name = GetParam().name;
    const QString qName = QString::fromStdString(name);
    settings.setBool("remoteLauncherEnabled", false);
    // The stored tool is the same text: it names no tool, so the menu shows it as it is.
    const auto project = namedProject("1", name, name);
    writeProjects({project, namedProject("2", "web", "codex")});
    start();
    open();
    ASSERT_EQ(projectRows().size(), 2U);
    auto* row = projectRows()[0];

    auto* button = row->findChild<ElidedButton*>(QStringLiteral("projectName"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << button->text().toStdString();
    const QString onButton = shownOnButton(button->text());
    EXPECT_LE(button->fontMetrics().horizontalAdvance(onButton), button->width());
    if (button->fontMetrics().horizontalAdvance(qName) <= button->width()) {
        EXPECT_EQ(onButton, qName);
    } else {
        // Shortened in the middle: both ends of the name stay, with an ellipsis between.
        EXPECT_TRUE(onButton.contains(QChar(0x2026))) << onButton.toStdString();
        EXPECT_TRUE(onButton.startsWith(qName.left(3)) && onButton.endsWith(qName.right(3)))
            << onButton.toStdString();
    }
    // The whole name and the folder, as plain text even where the name looks like markup.
    EXPECT_TRUE(Qt::mightBeRichText(button->toolTip()));
    EXPECT_TRUE(button->toolTip().contains(qName.toHtmlEscaped())) << button->toolTip().toStdString();
    EXPECT_TRUE(button->toolTip().contains(QString::fromStdString(project.path).toHtmlEscaped()));
    EXPECT_EQ(button->accessibleName(), "Launch " + qName);

    auto* tool = row->findChild<QToolButton*>(QStringLiteral("projectTool"));
    EXPECT_TRUE(QKeySequence::mnemonic(tool->text()).isEmpty());
    if (name.size() < 20) {
        EXPECT_EQ(shownOnButton(tool->text()), qName);
    }
    // However long the stored tool, the row keeps room for the name and the remove button.
    EXPECT_LE(tool->width(), 140);
    EXPECT_GE(button->width(), std::min(button->sizeHint().width(),
                                        button->fontMetrics().horizontalAdvance(QStringLiteral("aaaaaaaa"))));
    EXPECT_TRUE(row->findChild<QPushButton*>(QStringLiteral("projectRemove"))->isVisible());
    EXPECT_LE(row->mapTo(panel.get(), QPoint(row->width(), 0)).x(), panel->width());

    clickLaunch(button);
    // The launch closed the panel; the tray opens it again.
    EXPECT_FALSE(panel->isVisible());
    panel->show();
    ASSERT_TRUE(shown("lastLaunched"));
    const LaunchRequest request{name, project, std::nullopt};
    EXPECT_EQ(text("lastLaunched"),
              QString::fromStdString("Started " + request.toolDisplayName() + " in " + name));
    for (const char* label : {"statusText", "lastLaunched", "activeText", "readyText"})
        EXPECT_EQ(find<QLabel>(label)->textFormat(), Qt::PlainText) << label;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProjectNameShownVerbatim,
    ::testing::Values(NameCase{"Ampersand", "R&D"}, NameCase{"Markup", "<i>demo</i>"},
                      NameCase{"TwoHundredCharacters", std::string(100, 'a') + std::string(100, 'z')},
                      NameCase{"Digraph", "\u01c6x"}, NameCase{"AmpersandAtTheEnd", "Q&"}),
    [](const auto& info) { return std::string(info.param.label); });

// Text that names no tool starts Claude Code, and is shown as that.
TEST(ProjectNameDisplay, AToolTextThatNamesNoneIsShownAsTheToolThatStarts) {
    const LaunchRequest request{"\u01c6x", {"1", "p", "/p", "\u01c6x"}, std::nullopt};
    EXPECT_EQ(request.toolDisplayName(), "Claude Code");
}

class PanelSize : public PanelFixture {
protected:
    void SetUp() override { settings.setBool("remoteLauncherEnabled", false); }
    std::vector<ApprovedProject> projects(int count) {
        std::vector<ApprovedProject> list;
        for (int i = 0; i < count; ++i)
            list.push_back(namedProject(std::to_string(i), "project " + std::to_string(i), "claude"));
        return list;
    }
    int heightWith(int count) {
        writeProjects(projects(count));
        start();
        open();
        return panel->height();
    }
};

TEST_F(PanelSize, ShrinksAfterARemoveAndGrowsAfterAnAdd) {
    const int two = heightWith(2);
    panel.reset();
    state.reset();
    const int three = heightWith(3);
    ASSERT_GT(three, two);

    projectRows()[1]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    settle();
    // The offer to undo adds a row for a while; once it goes, the panel is as it was with two.
    ASSERT_EQ(undoRows().size(), 1U);
    ASSERT_TRUE(waitFor([&] { return undoRows().empty(); }, ProjectsSection::undoMilliseconds * 6));
    settle();
    EXPECT_EQ(panel->height(), two);
    EXPECT_EQ(panel->width(), 300);

    picker.next = (home / "projects/added");
    std::filesystem::create_directories(*picker.next);
    find<QPushButton>("addProjectButton")->click();
    // The picker closed the panel; the tray opens it again.
    EXPECT_FALSE(panel->isVisible());
    panel->show();
    settle();
    EXPECT_EQ(panel->height(), three);

    // Rows that appear above the projects count the same way.
    const int before = panel->height();
    QCoro::waitFor(state->launchProject(state->projects()[0]));
    settle();
    EXPECT_GT(panel->height(), before);
}

// Fitting the panel to its rows must not ask for another fit each time: an open panel that keeps
// laying itself out holds a core busy for as long as it is shown.
TEST_F(PanelSize, ASettledPanelLaysItselfOutNoMore) {
    writeProjects(projects(3));
    start();
    open();
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    panel->installEventFilter(&requests);
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
}

TEST_F(PanelSize, ManyProjectsScrollWithinTheScreen) {
    writeProjects(projects(42));
    start();
    open();
    const int available = panel->screen()->availableGeometry().height();
    EXPECT_LE(panel->height(), available);
    auto* scroll = find<QScrollArea>("projectRows");
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Short names are whole, also in the rows that the scroll bar narrowed.
    for (auto* row : projectRows()) {
        auto* name = row->findChild<ElidedButton*>(QStringLiteral("projectName"));
        EXPECT_EQ(name->shownText(), name->fullText());
    }
    // The add and quit buttons stay on the panel, below the rows.
    for (const char* name : {"addProjectButton", "quitButton"}) {
        auto* button = find<QPushButton>(name);
        EXPECT_LE(button->mapTo(panel.get(), QPoint(0, button->height())).y(), panel->height()) << name;
    }

    // The last row can be reached: focusing it scrolls it into view.
    auto* last = projectRows().back()->findChild<QPushButton*>(QStringLiteral("projectRemove"));
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    last->setFocus(Qt::TabFocusReason);
    settle();
    const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport));

    // Fewer projects: the scrolling goes and the panel shrinks to fit them, leaving no gap.
    const int crowded = panel->height();
    auto list = state->projects();
    for (std::size_t i = 3; i < list.size(); ++i)
        state->removeProject(list[i]);
    settle();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_LT(panel->height(), crowded);
    EXPECT_EQ(scroll->height(), scroll->widget()->sizeHint().height());
}

// The share of a row's ink that lies left of the image's middle.
double leftShare(const QImage& image, int fromRow, int toRow) {
    double left = 0, all = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double ink = qAlpha(image.pixel(x, y));
            all += ink;
            if (x < image.width() / 2) left += ink;
        }
    return all > 0 ? left / all : 0.5;
}

TEST(RunningAgentsSymbol, IsABoltAsTallAsTheTextAtOneAndTwoTimes) {
    const int size = QFontMetrics(TextStyles::font(TextStyles::Style::caption)).height();
    ASSERT_GE(size, 10);
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = Symbols::bolt(Qt::black, size)
                                 .pixmap(QSize(size, size), ratio)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), qRound(size * ratio));
        QRect inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) inked |= QRect(x, y, 1, 1);
        // Most of the square, not a few pixels in a corner.
        EXPECT_GE(inked.height(), image.height() * 8 / 10) << ratio;
        EXPECT_GE(inked.width(), image.width() / 2) << ratio;
        // A slant from top right to bottom left, not a cross.
        const int quarter = image.height() / 4;
        EXPECT_LT(leftShare(image, 0, quarter), 0.35) << ratio;
        EXPECT_GT(leftShare(image, image.height() - quarter, image.height()), 0.65) << ratio;
    }
}

} // namespace
} // namespace ovramac
