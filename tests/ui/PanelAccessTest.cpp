/*
 * Checks what a person can see and reach in the panel: text contrast, tab order, accessible names
 * and the dialogs opened from it. Server scripts, config and project lists are put in place before
 * start(); the panel then comes up through open(), or through a TrayController where it has to
 * close and return. Contrast is measured either on the pixels of a grabbed image or from the
 * widgets' palettes blended over the window colour. The application palette is shared by the whole
 * process, so the tests that change it also put it back. Dialog tests arm whenModal() before the
 * click that opens the dialog, because that click returns only after the dialog has closed.
 */
#include "ColorSchemeWatcher.h"
#include "ConnectDialog.h"
#include "MenuPanel.h"
#include "ProjectsSection.h"
#include "TextStyles.h"
#include "TrayController.h"

#include "PanelFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ovramac {
namespace {

using testing::darkPalette;
using testing::FakeOvraServer;
using testing::PanelFixture;

// Relative luminance from 0 (black) to 1 (white). Each channel is turned from its gamma-encoded
// value into linear light before weighting, so mid grey 128 gives about 0.216, not 0.5. Alpha is
// ignored, so a translucent colour has to be blended with its background first, as shownInk()
// does.
double luminance(const QColor& color) {
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

// The WCAG contrast ratio, from 1 (none) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The added
    // 0.05 keeps the divisor above zero for black: white on black is 1.05 / 0.05 = 21, and white
    // on grey 128 is 1.05 / 0.266, about 3.9, which misses the 4.5 asked of text below.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where a widget draws its text, in the panel's coordinates, without frames and indicators.
QRect textArea(QWidget* widget, QWidget* panel) {
    // Starts from the whole widget in its own coordinates; the branches only shrink it. Labels and
    // flat push buttons keep the full rectangle.
    QRect area = widget->rect();
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        // The style works out the contents rectangle from the option, so it needs the box's state
        // and text to leave the indicator out. With the indicator inside the area, its colours
        // could pass for the text's ink and hide a faint label.
        option.initFrom(box);
        option.text = box->text();
        area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    } else if (auto* button = qobject_cast<QPushButton*>(widget); button && !button->isFlat()) {
        area = area.adjusted(4, 4, -4, -4);
    } else if (qobject_cast<QToolButton*>(widget)) {
        area = area.adjusted(2, 2, -2, -2);
    }
    // mapTo() needs `panel` to be an ancestor of the widget. The result then indexes straight into
    // a grab of the panel, provided that image has one pixel per widget unit.
    return QRect(widget->mapTo(panel, area.topLeft()), area.size());
}

// What inkOf() measured: the best contrast found, with the two colours that gave it so a failure
// can name them.
struct Ink {
    double contrast = 0;
    QColor background;
    QColor ink;
};

// The background is the commonest colour of the area; the text's ink the colour that stands out
// most from it. Anti-aliased edges only lower the figure, never raise it.
Ink inkOf(const QImage& image, const QRect& area) {
    // Counts pixels by colour, with alpha forced to opaque so that two pixels differing only in
    // alpha share an entry. The area must hold at least one pixel inside the image: an empty map
    // would leave no commonest colour to read.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    // On a tie the first entry wins, which in this map is the colour with the lowest numeric
    // value.
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    // Starting at 0 means even the background's own entry, at a ratio of 1, is taken. An area of
    // one flat colour therefore reports 1 with ink equal to background, and text that was never
    // drawn fails the 4.5 check.
    Ink best{0, QColor::fromRgb(commonest->first), {}};
    for (const auto& [rgb, count] : counts)
        if (const double c = contrast(QColor::fromRgb(rgb), best.background); c > best.contrast) {
            best.contrast = c;
            best.ink = QColor::fromRgb(rgb);
        }
    return best;
}

struct PaletteCase {
    std::string_view name;
    bool dark;
    bool busy; // connected, an agent running, tools installed, a launch line; else a fresh start
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failure shows the case's name instead of the raw bytes of the struct.
void PrintTo(const PaletteCase& c, std::ostream* out) {
    *out << c.name;
}

class PanelContrast : public PanelFixture, public ::testing::WithParamInterface<PaletteCase> {
protected:
    void SetUp() override {
        // Saved before any change and set before the test body runs start(), so the panel is built
        // under the palette being tested. The light cases keep the palette the application already
        // has; the isDark() check in the test confirms that it is light.
        m_saved = QApplication::palette();
        if (GetParam().dark) QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        // The fixture is taken down first, while the test's palette still holds; only then does
        // the application get its own palette back for the tests that follow.
        PanelFixture::TearDown();
        QApplication::setPalette(m_saved);
    }

private:
    QPalette m_saved;
};

TEST_P(PanelContrast, EveryTextStandsOutFromItsBackground) {
    if (GetParam().busy) {
        // Answers the presence tool with no live phone and leaves the other requests to the idle
        // answer.
        server.setScript([](const FakeOvraServer::Request& r) {
            if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", false}});
            return FakeOvraServer::idle(r);
        });
        writeConfig();
        std::filesystem::create_directories(home / ".local/bin");
        std::ofstream(home / ".local/bin/claude") << "#!/bin/sh\n";
        // A file made by an ofstream has no execute permission; owner_all adds it, so the stub can
        // pass for an installed tool.
        std::filesystem::permissions(home / ".local/bin/claude", std::filesystem::perms::owner_all);
        processListing.names = std::string("codex\n");
        writeProjects({namedProject("1", "web", "claude"), namedProject("2", "R&D tools", "cursor")});
    }
    start();
    if (GetParam().busy) {
        ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
        // Runs the event loop until the launch coroutine has finished, so its outcome is in the
        // state before the panel opens.
        QCoro::waitFor(state->launchProject(state->projects()[0]));
    }
    open();
    ASSERT_EQ(TextStyles::isDark(panel->palette()), GetParam().dark);
    if (GetParam().busy) {
        // Guards the setup: without these texts on screen the busy case would measure little more
        // than the fresh start does.
        ASSERT_TRUE(shown("pauseButton"));
        ASSERT_TRUE(shown("readyText"));
    }
    const QImage image = panel->grab().toImage();
    // Text areas are in widget units and the image is read in pixels, so the two must match one to
    // one. At a device pixel ratio of 2 the grab would be twice the panel's size and every area
    // would point at the wrong place.
    ASSERT_EQ(image.size(), panel->size());

    int checked = 0;
    for (auto* widget : panel->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // Widgets that are neither label nor button end up with empty text, as do labels holding
        // only a picture, and both are skipped.
        const QString text = label ? label->text() : button ? button->text() : QString();
        if (text.isEmpty()) continue;
        // Clipping to the image keeps inkOf() from reading pixels outside it when a widget reaches
        // past the panel's edge.
        const auto ink = inkOf(image, textArea(widget, panel.get()).intersected(image.rect()));
        EXPECT_GE(ink.contrast, 4.5) << text.toStdString() << ": " << ink.ink.name().toStdString() << " on "
                                     << ink.background.name().toStdString();
        ++checked;
    }
    // A lower bound on the texts measured, so the loop can't pass by finding nothing visible. A
    // busy panel shows more of them, hence the higher figure.
    EXPECT_GE(checked, GetParam().busy ? 16 : 9);

    // The dot's colours stand out from the window and from each other.
    const QColor window = panel->palette().color(QPalette::Window);
    const std::vector<QColor> dots{MenuPanel::dotColor(false, false, panel->palette()),
                                   MenuPanel::dotColor(true, false, panel->palette()),
                                   MenuPanel::dotColor(true, true, panel->palette())};
    for (std::size_t i = 0; i < dots.size(); ++i) {
        EXPECT_GE(contrast(dots[i], window), 3.0) << dots[i].name().toStdString();
        for (std::size_t j = i + 1; j < dots.size(); ++j) {
            // Hue is an angle, so the distance is taken the shorter way round: hues 350 and 10
            // differ by 340 as numbers but by only 20 on the circle, which is too close. Greys
            // have no hue and report -1, so two of them would be 0 apart and fail too.
            const int apart = std::abs(dots[i].hslHue() - dots[j].hslHue());
            EXPECT_GE(std::min(apart, 360 - apart), 25)
                << dots[i].name().toStdString() << " / " << dots[j].name().toStdString();
        }
    }
    // The pause button's text is red, not the ordinary button text.
    if (GetParam().busy) {
        auto* pause = find<QPushButton>("pauseButton");
        const QColor red = pause->palette().color(QPalette::ButtonText);
        // A neutral grey, black or white has equal red and green and fails this, whatever its
        // contrast; the next check then makes sure the red can still be read on the button.
        EXPECT_GT(red.red(), red.green() + 60);
        EXPECT_GE(contrast(red, pause->palette().color(QPalette::Button)), 4.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, PanelContrast,
                         ::testing::Values(PaletteCase{"LightFreshStart", false, false},
                                           PaletteCase{"LightBusy", false, true},
                                           PaletteCase{"DarkFreshStart", true, false},
                                           PaletteCase{"DarkBusy", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The panel is already open when the palette changes, so this covers widgets that must recolour in
// place, not ones built under the new palette.
TEST_F(PanelFixture, FollowsAPaletteChangeWhileOpen) {
    const QPalette saved = QApplication::palette();
    start();
    open();
    auto* note = find<QLabel>("projectsEmpty");
    const QColor before = note->palette().color(QPalette::WindowText);
    QApplication::setPalette(darkPalette());
    settle();
    const QColor after = note->palette().color(QPalette::WindowText);
    // Both colours are copies by now, so the application's palette can go back before the checks
    // without affecting them.
    QApplication::setPalette(saved);
    EXPECT_NE(before.rgb(), after.rgb());
    // Being different is not enough: the text must also have turned light. A luminance of 0.3 is
    // about grey 149, so darker greys fail.
    EXPECT_GT(luminance(after), 0.3);
}

// What a row's text is drawn in by its palette, over the panel's window.
QColor shownInk(const QWidget& widget, const QColor& window) {
    // foregroundRole() picks the palette entry the widget draws its text with, which differs
    // between labels and buttons. The ink is then mixed with the window by its alpha: black at
    // half opacity on white becomes mid grey, with a contrast near 4, whereas contrast() on the
    // unmixed colour would ignore the alpha and claim 21.
    const QColor ink = widget.palette().color(widget.foregroundRole());
    const double a = ink.alphaF();
    return QColor::fromRgbF(float(ink.redF() * a + window.redF() * (1 - a)),
                            float(ink.greenF() * a + window.greenF() * (1 - a)),
                            float(ink.blueF() * a + window.blueF() * (1 - a)));
}

// One switch of the desktop's scheme: `from` is in force while the panel is built and opened, `to`
// is applied while it is showing.
struct SchemeChange {
    std::string_view name;
    QPalette from;
    QPalette to;
};

class RowsAfterASchemeChange : public PanelFixture, public ::testing::WithParamInterface<SchemeChange> {
protected:
    void TearDown() override {
        PanelFixture::TearDown();
        QApplication::setPalette(m_saved);
    }

private:
    // Initialised when the fixture is constructed, which is before the test body sets its first
    // palette, so no SetUp() is needed to catch the original.
    QPalette m_saved = QApplication::palette();
};

// The desktop switches between dark and light while the panel is open: every row, a removed
// project's offer to undo and a running agent's badge included, takes the new colours at once.
TEST_P(RowsAfterASchemeChange, TakeTheNewColoursAtOnce) {
    QApplication::setPalette(GetParam().from);
    const auto web = namedProject("1", "web", "claude");
    // Lists claude as running in the first project's folder, which is what gives that row its
    // badge.
    processListing.listed = {{"claude", web.path}};
    writeProjects({web, namedProject("2", "R&D", "cursor"), namedProject("3", "docs", "codex")});
    start();
    open();
    // The running agent has to be known before the palette changes, or the badge would be created
    // under the new colours and prove nothing about recolouring.
    ASSERT_TRUE(waitFor([&] { return !state->projectActiveTools().empty(); }));
    // Removes the third project, "docs", through its own button, which leaves an offer to undo in
    // place of the row. Two ordinary rows remain beside it.
    projectRows()[2]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    settle();

    QApplication::setPalette(GetParam().to);
    settle();
    const QColor window = panel->palette().color(QPalette::Window);
    // Every contrast below is taken against this colour, so the test stops here if the panel
    // itself has kept the old window colour.
    ASSERT_EQ(window, GetParam().to.color(QPalette::Window));
    int checked = 0;
    for (const char* kind : {"projectRow", "undoRow"})
        for (auto* row : panel->findChildren<QWidget*>(QString::fromLatin1(kind))) {
            if (row->isHidden()) continue;
            for (auto* widget : row->findChildren<QWidget*>()) {
                const auto* label = qobject_cast<QLabel*>(widget);
                const auto* button = qobject_cast<QAbstractButton*>(widget);
                if (!widget->isVisible() || (!label && !button)) continue;
                // A label with neither text nor picture draws nothing and has no contrast to
                // check.
                if (label && label->text().isEmpty() && label->pixmap().isNull()) continue;
                const QString what = label ? label->text() : button->text();
                if (label && !label->pixmap().isNull()) {
                    // The bolt: drawn for the palette it is shown on.
                    const QImage bolt = label->pixmap().toImage();
                    // Looks for the first fully opaque pixel, since the partly transparent ones at
                    // the edges carry a mix and not the plain ink. The break leaves only the inner
                    // loop; the isValid() test in the outer one ends the search.
                    QColor boltInk;
                    for (int y = 0; y < bolt.height() && !boltInk.isValid(); ++y)
                        for (int x = 0; x < bolt.width(); ++x)
                            if (qAlpha(bolt.pixel(x, y)) == 255) {
                                boltInk = bolt.pixelColor(x, y);
                                break;
                            }
                    // The bolt is a graphic, so it is held to 3 to 1, while the texts in the other
                    // branch need 4.5.
                    EXPECT_GE(contrast(boltInk, window), 3.0) << "bolt: " << boltInk.name().toStdString();
                } else {
                    const QColor ink = shownInk(*widget, window);
                    EXPECT_GE(contrast(ink, window), 4.5)
                        << kind << " " << what.toStdString() << ": " << ink.name().toStdString() << " on "
                        << window.name().toStdString();
                }
                ++checked;
            }
        }
    // Three texts and a tool in each project row, the bolt in the running one, two in the offer.
    EXPECT_GE(checked, 2 * 3 + 1 + 2);
}

INSTANTIATE_TEST_SUITE_P(Schemes, RowsAfterASchemeChange,
                         ::testing::Values(SchemeChange{"LightToDark", ColorSchemeWatcher::lightPalette(),
                                                        ColorSchemeWatcher::darkPalette()},
                                           SchemeChange{"DarkToLight", ColorSchemeWatcher::darkPalette(),
                                                        ColorSchemeWatcher::lightPalette()}),
                         [](const auto& info) { return std::string(info.param.name); });

class PanelKeyboard : public PanelFixture {
protected:
    void openActive() {
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // tests that send keys wait for activation before they set any focus.
        open();
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    }
    // Names the focused control as a screen reader would hear it. Lost focus gives "(none)", which
    // shows up in a failed comparison where a null pointer would crash.
    static QString focusedName() {
        auto* focused = QApplication::focusWidget();
        return focused ? focused->accessibleName() : QStringLiteral("(none)");
    }
};

TEST_F(PanelKeyboard, TabVisitsEveryControlInPanelOrder) {
    settings.setBool("remoteLauncherEnabled", false);
    writeProjects({namedProject("1", "web", "claude"), namedProject("2", "R&D", "cursor")});
    start();
    openActive();
    // Fixes the starting point, so the walk doesn't depend on where the focus lands when the panel
    // opens.
    find<QPushButton>("connectServerButton")->setFocus(Qt::TabFocusReason);
    QStringList expected{"Connect to Server", "Keep computer awake", "Only while agents or iPhone are active",
                         "Voice session launcher"};
#ifndef Q_OS_MACOS
    expected << "Open agents in";
#endif
    expected << "Notify on phone launches"
             << "Let the phone follow agents"
             << "Start at login";
    expected << QStringList{"Launch web",
                            "Default tool for web: Claude Code",
                            "Remove web",
                            "Launch R&D",
                            "Default tool for R&D: cursor",
                            "Remove R&D",
                            "Add Project Folder",
                            "Quit OvraMac"};
    QStringList visited{focusedName()};
    // The first name is recorded before any key is sent, so n expected names take n - 1 Tabs. The
    // number of steps is bounded by the expected list, so focus that gets stuck or goes in circles
    // ends in a mismatch and not an endless loop.
    while (visited.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedName();
    }
    // Joined into one string, so that a failure prints the whole order at once and not just the
    // first difference.
    EXPECT_EQ(visited.join(" | ").toStdString(), expected.join(" | ").toStdString());

    // Rows rebuilt after a change keep their place in the order.
    state->removeProject(state->projects()[0]);
    settle();
    // Going back from the button that follows the rows must land on the last control of the last
    // row. Rebuilt rows that had been appended to the end of the tab chain would be missed here.
    find<QPushButton>("addProjectButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focusedName(), "Remove R&D");

    // An offer to undo takes its row's place in the order, and leaves it when it ends.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    // This switch is the last stop before the projects, and R&D is the only project left, so one
    // Tab must reach the offer that replaced its row.
    find<QCheckBox>("startAtLoginSwitch")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "Undo removing R&D");
}

// When an offer to undo ends, the rows made again keep their place in the order.
TEST_F(PanelKeyboard, RowsKeepTheirPlaceWhenAnOfferEnds) {
    writeProjects({namedProject("1", "web", "claude"), namedProject("2", "docs", "codex")});
    start();
    openActive();
    projectRows()[0]->findChild<QPushButton*>(QStringLiteral("projectRemove"))->click();
    settle();
    // Waits for the offer to run out by itself. The limit is six times its length, which leaves
    // room for a slow machine; a wait no longer than the offer could give up just before it ends.
    ASSERT_TRUE(waitFor([&] { return undoRows().empty(); }, ProjectsSection::undoMilliseconds * 6));
    settle();
    find<QPushButton>("addProjectButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focusedName(), "Remove docs");
}

TEST_F(PanelKeyboard, EscapeClosesThePanel) {
    start();
    openActive();
    // The key is sent to a switch inside the panel, not to the panel, so Escape has to work while
    // a child holds the focus.
    find<QCheckBox>("voiceLauncherSwitch")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PanelFixture, EveryControlHasAnAccessibleName) {
    processListing.names = std::string("codex\n");
    writeProjects({namedProject("1", "web", "claude")});
    start();
    open();
    ASSERT_TRUE(waitFor([&] { return shown("pauseButton"); }));
    int controls = 0;
    for (auto* widget : panel->findChildren<QWidget*>()) {
        // isHidden() is true only for widgets hidden themselves, so a control whose parent is
        // hidden is still checked. The mask keeps whatever Tab can reach, strong focus included,
        // and drops widgets that take focus by click alone.
        if (widget->isHidden() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        auto* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->objectName().toStdString();
        ++controls;
    }
    EXPECT_GE(controls, 9);
    // The dot says in words what its colour says.
    EXPECT_EQ(find<QLabel>("statusDot")->accessibleName(), "Server not connected");
}

// The folder picker and the connect dialog close the panel; it comes back showing the change.
class PanelDialogs : public PanelFixture {
protected:
    // Runs `act` on the modal dialog once it is up.
    static void whenModal(std::function<void(QWidget*)> act) {
        // A modal dialog runs its own event loop inside the click that opens it, so the test can't
        // act on it from the next statement. A timer started beforehand fires within that loop and
        // polls every 10 ms until the dialog is up. Call this before the click, and keep whatever
        // `act` captures by reference alive until it has run.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            if (auto* modal = QApplication::activeModalWidget()) {
                // Retired before `act` runs: if `act` spins the event loop, the timer can't fire
                // again and run it twice. deleteLater() puts off the deletion, so the lambda that
                // is still executing, and its copy of `act`, stay valid.
                timer->deleteLater();
                timer->stop();
                act(modal);
            }
        });
        timer->start(10);
    }
};

TEST_F(PanelDialogs, AddingAFolderReopensThePanelWithTheNewRow) {
    settings.setBool("remoteLauncherEnabled", false);
    start();
    TrayController tray(*state);
    tray.showPanel();
    ASSERT_TRUE(tray.panel()->isVisible());
    // The picker's answer is set before the click, because the click goes through picking and
    // reopening in one go: the label and the panel's visibility are checked straight after it
    // without waiting.
    picker.next = home / "projects/new one";
    std::filesystem::create_directories(*picker.next);
    tray.panel()->findChild<QPushButton*>(QStringLiteral("addProjectButton"))->click();
    EXPECT_EQ(picker.labels, std::vector<std::string>{"Approve Project"});
    EXPECT_TRUE(tray.panel()->isVisible());
    settle();
    const auto names = tray.panel()->findChildren<QPushButton*>(QStringLiteral("projectName"));
    ASSERT_EQ(state->projects().size(), 1U);
    // findChildren() also returns hidden buttons, so visibility is part of the match.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](QPushButton* b) {
        return b->isVisible() && b->accessibleName() == "Launch new one";
    }));
}

TEST_F(PanelDialogs, ConnectingReopensThePanelAndTheLoopConnects) {
    server.setScript([](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", false}});
        return FakeOvraServer::idle(r);
    });
    start();
    TrayController tray(*state);
    tray.showPanel();
    auto* connectButton = tray.panel()->findChild<QPushButton*>(QStringLiteral("connectServerButton"));
    // With no config in place the panel first has to show its hint for setting up the server; only
    // then is the connect button expected.
    ASSERT_TRUE(waitFor([&] { return state->statusMessage().startsWith("Run npx"); }));
    ASSERT_TRUE(connectButton->isVisible());
    // Starts as true so that the EXPECT_FALSE below also fails if the dialog never appeared, not
    // only if the panel stayed open behind it.
    bool sawPanel = true;
    whenModal([&](QWidget* modal) {
        sawPanel = tray.panel()->isVisible();
        auto* dialog = qobject_cast<ConnectDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("serverAddress"))
            ->setText(QString::fromStdString(server.url()));
        dialog->findChild<QLineEdit*>(QStringLiteral("accessKey"))->setText(testing::testKey);
        dialog->findChild<QPushButton*>(QStringLiteral("connectAccept"))->click();
    });
    // Blocks until the lambda above has filled in and accepted the dialog. The same button pointer
    // is used afterwards, so this also relies on the tray bringing back the same panel and not
    // building a new one.
    connectButton->click();
    EXPECT_FALSE(sawPanel);
    EXPECT_TRUE(tray.panel()->isVisible());
    // Accepting the dialog doesn't mean being connected yet, so the changed texts are checked only
    // after this wait.
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    // Still there, to change the server.
    EXPECT_TRUE(connectButton->isVisible());
    EXPECT_EQ(connectButton->text(), "Change Server...");
    EXPECT_EQ(tray.panel()->findChild<QLabel*>(QStringLiteral("statusText"))->text(),
              QString::fromUtf8("Connected \u00b7 iPhone idle"));
}

// Once connected, the server can still be changed, from the panel's status and from the tray's
// menu, starting from the address in use.
TEST_F(PanelDialogs, TheServerCanBeChangedOnceConnected) {
    server.setScript([](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", false}});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    TrayController tray(*state);
    QAction* change = nullptr;
    for (auto* action : tray.trayIcon()->contextMenu()->actions())
        if (action->text() == "Change Server...") change = action;
    ASSERT_NE(change, nullptr);
    tray.showPanel();
    auto* button = tray.panel()->findChild<QPushButton*>(QStringLiteral("connectServerButton"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Change Server...");

    // Runs the same checks for both ways in, the panel's button and the tray's menu. The first
    // round rejects the dialog, so the address in use is unchanged when the second round reads it.
    for (const std::function<void()>& open : {std::function<void()>([&] { button->click(); }),
                                              std::function<void()>([&] { change->trigger(); })}) {
        // Fresh in each round, so a dialog that never opens leaves it empty and can't pass on the
        // previous round's address.
        QString prefilled;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<ConnectDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            prefilled = dialog->findChild<QLineEdit*>(QStringLiteral("serverAddress"))->text();
            dialog->reject();
        });
        open();
        EXPECT_EQ(prefilled.toStdString(), server.url());
    }
}

// Whatever stands where the config goes, the panel's own button leads to a dialog that says so at
// once, writes nothing through it, and closes.
class PanelConnectOverNoFile : public PanelDialogs, public ::testing::WithParamInterface<std::string> {};

TEST_P(PanelConnectOverNoFile, SaysSoAndWritesNothing) {
    namespace fs = std::filesystem;
    const std::string config = home / ".ovra/config.json";
    fs::create_directories(home / ".ovra");
    const auto& thing = GetParam();
    // Stays empty for the fifo and the folder; the final checks use that to tell those cases from
    // the links.
    std::string device;
    if (thing == "fifo") {
        // Opening a fifo for reading blocks until something opens it for writing, so code that
        // simply opened the config would hang here.
        ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    } else if (thing == "folder") {
        fs::create_directory(config);
    } else {
        // As root, a device node of the test's own: a write through the link must not reach the
        // machine's.
        device = ::geteuid() == 0 ? home / ("device-" + thing) : "/dev/" + thing;
        if (::geteuid() == 0) {
            // Creating a device node needs root, so other users link to the machine's own. Major 1
            // with minor 3 or 5 gives the same devices as Linux's /dev/null and /dev/zero.
            ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, thing == "null" ? 3 : 5)), 0);
        }
        fs::create_symlink(device, config);
    }
    start();
    TrayController tray(*state);
    tray.showPanel();
    auto* connectButton = tray.panel()->findChild<QPushButton*>(QStringLiteral("connectServerButton"));
    ASSERT_TRUE(waitFor([&] { return connectButton->isVisible(); }));
    QString problem;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("serverAddress"))
            ->setText(QStringLiteral("https://ovra.example"));
        dialog->findChild<QLineEdit*>(QStringLiteral("accessKey"))->setText(testing::testKey);
        dialog->findChild<QPushButton*>(QStringLiteral("connectAccept"))->click();
        // Read right after the click with no wait, so the refusal must be shown before click()
        // returns. The dialog has to stay up for that, and Cancel is then what closes it and lets
        // the outer click return.
        problem = dialog->findChild<QLabel*>(QStringLiteral("connectProblem"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("connectCancel"))->click();
    });
    connectButton->click();
    EXPECT_EQ(problem.toStdString(),
              "~/.ovra/config.json is not a regular file. Remove it, then connect again.");
    if (!device.empty()) {
        // symlink_status() doesn't follow links, so a node swapped for a regular file is noticed.
        // Reading the link as well catches the other way of writing, where a new file is renamed
        // over the link and the device stays untouched.
        EXPECT_EQ(fs::symlink_status(device).type(), fs::file_type::character) << device << " was replaced";
        EXPECT_EQ(fs::read_symlink(config), device);
    } else {
        EXPECT_EQ(fs::symlink_status(config).type(),
                  thing == "fifo" ? fs::file_type::fifo : fs::file_type::directory);
    }
}

INSTANTIATE_TEST_SUITE_P(Things, PanelConnectOverNoFile, ::testing::Values("fifo", "folder", "null", "zero"));

} // namespace
} // namespace ovramac
