#include "ElidedButton.h"

#include "PanelFixture.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace ovramac {
namespace {

using testing::PanelFixture;

// Where `widget` lies in `ancestor`'s coordinates.
QRect placeIn(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

class PanelFit : public PanelFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        settings.setBool("remoteLauncherEnabled", false);
        std::vector<ApprovedProject> list;
        for (int i = 0; i < GetParam(); ++i)
            list.push_back(namedProject(std::to_string(i), "project " + std::to_string(i), "claude"));
        writeProjects(list);
        start();
        open();
    }
    // Kept for a person to look at, named by the scale and the count.
    void save(const QString& what) {
        QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
        const QString path = QStringLiteral(OVRAMAC_SCREENSHOT_DIR "/panel-%1x-%2.png")
                                 .arg(qEnvironmentVariable("QT_SCALE_FACTOR"), what);
        ASSERT_TRUE(panel->grab().save(path)) << path.toStdString();
    }
};

TEST_P(PanelFit, StaysWithinTheScreenWithEveryButtonWhole) {
    const QRect available = panel->screen()->availableGeometry();
    ASSERT_LT(available.height(), 700) << "a small screen, so that many projects must scroll";
    EXPECT_LE(panel->height(), available.height());
    EXPECT_LE(panel->width(), available.width());

    auto* scroll = find<QScrollArea>("projectRows");
    auto* add = find<QPushButton>("addProjectButton");
    auto* quit = find<QPushButton>("quitButton");
    // Quit is whole on the panel, and the add button under the rows, not over them.
    EXPECT_LE(placeIn(quit, panel.get()).bottom(), panel->rect().bottom());
    EXPECT_TRUE(quit->isVisible());
    EXPECT_GT(placeIn(add, panel.get()).top(), placeIn(scroll, panel.get()).bottom());

    // Every row's buttons lie within the part of the list that is seen across: the scroll bar
    // covers none of them.
    const int seenWidth = scroll->viewport()->width();
    for (auto* row : projectRows())
        for (auto* button : row->findChildren<QAbstractButton*>()) {
            const QRect place = placeIn(button, scroll->viewport());
            EXPECT_GE(place.left(), 0) << button->objectName().toStdString();
            EXPECT_LE(place.right(), seenWidth - 1) << button->objectName().toStdString();
        }
    // A frame of the palette's mid colour all round, so the panel stands out against a white window.
    const QImage image = panel->grab(panel->rect()).toImage();
    const QColor mid = panel->palette().color(QPalette::Mid);
    for (const QPoint edge : {QPoint(0, image.height() / 2), QPoint(image.width() - 1, image.height() / 2),
                              QPoint(image.width() / 2, 0), QPoint(image.width() / 2, image.height() - 1)})
        EXPECT_EQ(image.pixelColor(edge).rgb(), mid.rgb()) << edge.x() << "," << edge.y();
    const bool scrolls = scroll->verticalScrollBar()->isVisible();
    EXPECT_EQ(scrolls, GetParam() > 10) << GetParam();
    save(QString::number(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Projects, PanelFit, ::testing::Values(1, 15, 40));

class PanelUndoPicture : public PanelFit {};

// Two removed, each its own offer to undo where its row was.
TEST_P(PanelUndoPicture, ShowsTheRemovedProjectsRows) {
    projectRows()[2]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    settle();
    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    settle();
    ASSERT_EQ(undoRows().size(), 2U);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"removed 0", "1", "removed 2"}));
    EXPECT_LE(panel->height(), panel->screen()->availableGeometry().height());
    save(QStringLiteral("undo"));
}

INSTANTIATE_TEST_SUITE_P(Projects, PanelUndoPicture, ::testing::Values(3));

} // namespace
} // namespace ovramac
