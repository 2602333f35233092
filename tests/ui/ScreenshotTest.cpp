#include "ConnectDialog.h"
#include "MenuPanel.h"

#include "PanelFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <set>

namespace ovramac {
namespace {

using testing::FakeOvraServer;

// Renders the panel in the states a person sees most and saves each for them to look at.
class PanelScreenshots : public testing::PanelFixture {
protected:
    void shoot(const QString& name) {
        MenuPanel panel(*state);
        panel.show();
        QTest::qWait(100);
        save(panel, name);
    }
    // Saves what `widget` shows now.
    void save(QWidget& widget, const QString& name) {
        const QImage image = widget.grab().toImage();
        QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
        const QString path = QStringLiteral(OVRAMAC_SCREENSHOT_DIR) + "/" + name + ".png";
        ASSERT_TRUE(image.save(path)) << path.toStdString();

        // Not blank: a real panel has text, a dot and lines in several colours.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20U) << path.toStdString();
        EXPECT_GE(image.width(), 300);
    }
    void serve(bool phoneLive) {
        server.setScript([phoneLive](const FakeOvraServer::Request& r) {
            if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", phoneLive}});
            return FakeOvraServer::idle(r);
        });
        writeConfig();
    }
};

TEST_F(PanelScreenshots, FreshStartWithoutConfig) {
    start();
    ASSERT_TRUE(waitFor([&] { return state->statusMessage().startsWith("Run npx"); }));
    shoot("fresh-start");
}

TEST_F(PanelScreenshots, ConnectedIdleWithTwoProjectsAndAnAgent) {
    serve(false);
    writeProjects({project("1", "web", "claude"), project("2", "My App", "cursor")});
    processes.output = "codex\n";
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    state->launchProject(state->projects()[0]);
    shoot("connected-idle");
}

TEST_F(PanelScreenshots, PhoneLiveAndKeptAwake) {
    serve(true);
    writeProjects({project("1", "web", "gemini")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->phoneLive() && state->sleepGuardActive(); }));
    shoot("phone-live");
}

TEST_F(PanelScreenshots, NoProjects) {
    serve(false);
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    shoot("no-projects");
}

TEST_F(PanelScreenshots, LongAndUnusualNames) {
    serve(false);
    writeProjects(
        {namedProject("1", "R&D", "claude"), namedProject("2", "<i>demo</i>", "codex"),
         namedProject("3", std::string(100, 'a') + std::string(100, 'z'), "gemini"),
         namedProject("4", "\u01c6x", "\u01c6x"),
         namedProject("5", "client-portal-frontend-monorepo-2026", "a-very-long-custom-agent-tool")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    state->launchProject(state->projects()[3]);
    shoot("long-names");
}

TEST_F(PanelScreenshots, DarkTheme) {
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(testing::darkPalette());
    serve(true);
    writeProjects({project("1", "web", "claude"), project("2", "My App", "cursor")});
    processes.output = "codex\n";
    start();
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }));
    state->launchProject(state->projects()[0]);
    shoot("dark");
    QApplication::setPalette(saved);
}

TEST_F(PanelScreenshots, AfterARemoveWhileOpen) {
    serve(false);
    writeProjects(
        {project("1", "web", "claude"), project("2", "api", "codex"), project("3", "docs", "gemini")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    MenuPanel panel(*state);
    panel.show();
    QTest::qWait(100);
    const int before = panel.height();
    state->removeProject(state->projects()[1]);
    ASSERT_TRUE(waitFor([&] { return panel.height() < before; }));
    QTest::qWait(100);
    save(panel, "after-remove");
}

TEST_F(PanelScreenshots, ManyProjectsOnAnEightHundredPixelScreen) {
    serve(false);
    std::vector<ApprovedProject> many;
    for (int i = 1; i <= 42; ++i)
        many.push_back(namedProject(std::to_string(i), "project " + std::to_string(i), "claude"));
    writeProjects(many);
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    MenuPanel panel(*state);
    panel.show();
    QTest::qWait(100);
    ASSERT_EQ(panel.screen()->geometry().height(), 800);
    EXPECT_LE(panel.height(), panel.screen()->availableGeometry().height());
    save(panel, "many-projects");
}

TEST_F(PanelScreenshots, ConnectDialogSayingWhatIsWrong) {
    start();
    ConnectDialog dialog(*state);
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("serverAddress"))->setText("https://me:secret@ovra.example");
    dialog.findChild<QLineEdit*>(QStringLiteral("accessKey"))->setText(testing::testKey);
    dialog.findChild<QPushButton*>(QStringLiteral("connectAccept"))->click();
    ASSERT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("connectProblem"))->isVisible());
    QTest::qWait(100);
    const QImage image = dialog.grab().toImage();
    QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
    ASSERT_TRUE(image.save(QStringLiteral(OVRAMAC_SCREENSHOT_DIR) + "/connect-dialog.png"));
}

} // namespace
} // namespace ovramac
