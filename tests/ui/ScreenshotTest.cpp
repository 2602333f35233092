#include "ColorSchemeWatcher.h"
#include "ConnectDialog.h"
#include "MenuPanel.h"
#include "TrayController.h"

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "PanelFixture.h"
#include "fixtures/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QToolTip>
#include <set>

namespace ovramac {
namespace {

using testing::FakeOvraServer;

// Renders the panel in the states a person sees most and saves each for them to look at.
class PanelScreenshots : public testing::PanelFixture {
protected:
    // Shown on the screen, with every pending layout and paint done.
    static void settle(QWidget& widget) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void shoot(const QString& name, const std::function<void(MenuPanel&)>& prepare = {}) {
        MenuPanel panel(*state);
        panel.show();
        if (prepare) prepare(panel);
        settle(panel);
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

// The key refused: the cause under the status, as large and in its colour, and the way to change
// the server.
TEST_F(PanelScreenshots, ARefusedKey) {
    server.setScript([](const FakeOvraServer::Request& r) {
        return r.tool == "presence" ? FakeOvraServer::Reply{401, R"({"error":"unauthorized"})"}
                                    : FakeOvraServer::idle(r);
    });
    writeConfig();
    writeProjects({project("1", "web", "claude")});
    start();
    ASSERT_TRUE(waitFor([&] { return !state->statusDetail().isEmpty(); }));
    shoot("refused-key");
}

TEST_F(PanelScreenshots, ConnectedIdleWithTwoProjectsAndAnAgent) {
    serve(false);
    writeProjects({project("1", "web", "claude"), project("2", "My App", "cursor")});
    processListing.names = std::string("codex\n");
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    QCoro::waitFor(state->launchProject(state->projects()[0]));
    shoot("connected-idle");
}

TEST_F(PanelScreenshots, PhoneLiveAndKeptAwake) {
    serve(true);
    writeProjects({project("1", "web", "gemini")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->phoneLive() && state->sleepGuardActive(); }));
    shoot("phone-live");
}

TEST_F(PanelScreenshots, AgentsRunningInTheirProjects) {
    serve(false);
    const auto web = project("1", "web", "claude");
    const auto app = project("2", "My App", "codex");
    const auto docs = project("3", "docs", "gemini");
    writeProjects({web, app, docs});
    processListing.listed = {{"claude", web.path + "/src"}, {"codex", web.path}, {"gemini", app.path}};
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    shoot("project-activity");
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
    QCoro::waitFor(state->launchProject(state->projects()[3]));
    shoot("long-names");
}

TEST_F(PanelScreenshots, DarkTheme) {
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(testing::darkPalette());
    serve(true);
    writeProjects({project("1", "web", "claude"), project("2", "My App", "cursor")});
    processListing.names = std::string("codex\n");
    start();
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }));
    QCoro::waitFor(state->launchProject(state->projects()[0]));
    shoot("dark");
    QApplication::setPalette(saved);
}

// Open in a light scheme, then the desktop switches to dark: every row takes the dark colours.
TEST_F(PanelScreenshots, SwitchedToDarkWhileOpen) {
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(ColorSchemeWatcher::lightPalette());
    serve(false);
    const auto web = project("1", "web", "claude");
    processListing.listed = {{"claude", web.path}};
    writeProjects({web, project("2", "My App", "cursor"), project("3", "docs", "codex")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected() && !state->projectActiveTools().empty(); }));
    shoot("switched-to-dark", [](MenuPanel& panel) {
        settle(panel);
        panel.findChildren<QWidget*>(QStringLiteral("projectRow"))[2]
            ->findChild<QPushButton*>(QStringLiteral("projectRemove"))
            ->click();
        QApplication::setPalette(ColorSchemeWatcher::darkPalette());
    });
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
    settle(panel);
    const int before = panel.height();
    state->removeProject(state->projects()[1]);
    ASSERT_TRUE(waitFor([&] { return panel.height() < before; }));
    settle(panel);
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
    settle(panel);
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
    settle(dialog);
    const QImage image = dialog.grab().toImage();
    QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
    ASSERT_TRUE(image.save(QStringLiteral(OVRAMAC_SCREENSHOT_DIR) + "/connect-dialog.png"));
}

TEST_F(PanelScreenshots, RecentLaunchesOpen) {
    serve(false);
    writeProjects({project("1", "web", "claude"), project("2", "My App", "codex")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    QCoro::waitFor(state->launchProject(state->projects()[1]));
    QCoro::waitFor(state->launchProject(
        state->projects()[0], std::nullopt,
        std::string("fix the failing login test and explain what was wrong with the session "
                    "cookie handling")));
    shoot("recent", [](MenuPanel& panel) {
        panel.findChild<QToolButton*>(QStringLiteral("recentToggle"))->click();
        panel.adjustSize();
    });
}

// About, from the tray's menu, and the tray's tooltip after a launch, as the desktop draws them.
TEST_F(PanelScreenshots, AboutAndTheTooltip) {
    serve(false);
    writeProjects({project("1", "web", "claude")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }));
    ASSERT_TRUE(QCoro::waitFor(state->launchProject(state->projects()[0])));
    TrayController tray(*state);
    ASSERT_TRUE(waitFor([&] { return tray.trayIcon()->toolTip().contains("Started"); }));

    tray.showAbout();
    auto* about = qobject_cast<QWidget*>(QApplication::activeModalWidget());
    for (auto* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("aboutBox")) about = widget;
    ASSERT_NE(about, nullptr);
    settle(*about);
    QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
    ASSERT_TRUE(about->grab().save(QStringLiteral(OVRAMAC_SCREENSHOT_DIR) + "/about.png"));
    about->close();

    const QPoint at = QApplication::primaryScreen()->geometry().center();
    QToolTip::showText(at, tray.trayIcon()->toolTip());
    QWidget* tip = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
        return tip != nullptr;
    }));
    settle(*tip);
    ASSERT_TRUE(tip->grab().save(QStringLiteral(OVRAMAC_SCREENSHOT_DIR) + "/tooltip.png"));
}

// A launch from the phone as the desktop shows it: with no notification service here, the
// tray's own message, on a tray host of the test's own.
class NotificationScreenshot : public PanelScreenshots {
protected:
    void TearDown() override {
        if (trayHost) trayHost->terminate();
        PanelScreenshots::TearDown();
    }

    PosixProcessRunner trayProcesses;
    std::unique_ptr<ChildProcess> trayHost;
};

TEST_F(NotificationScreenshot, APhoneLaunch) {
    trayHost = trayProcesses.startOwned(testing::XvfbDisplay::tray(), StandardInput::inherited,
                                        StandardError::discarded);
    ASSERT_TRUE(trayHost);
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));

    notifier.shows = false;
    std::atomic<bool> answered{false};
    server.setScript([&answered](const FakeOvraServer::Request& r) {
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said({"start claude in web and ask it to fix the failing login test"});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    writeProjects({project("1", "web", "claude")});
    start();
    TrayController tray(*state);
    ASSERT_TRUE(waitFor([&] { return tray.trayIcon()->isVisible(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return !notifier.shown.empty(); }, 20000));

    QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
    {
        std::ofstream text(OVRAMAC_SCREENSHOT_DIR "/notification.txt");
        text << notifier.shown[0].summary << "\n" << notifier.shown[0].body << "\n";
    }
    EXPECT_EQ(notifier.shown[0].summary, "Started Claude Code in web");
    EXPECT_EQ(notifier.shown[0].body, "fix the failing login test");

    QWidget* balloon = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            for (auto* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() &&
                    QString::fromLatin1(widget->metaObject()->className()) == "QBalloonTip")
                    balloon = widget;
            return balloon != nullptr;
        },
        20000));
    settle(*balloon);
    const QString path = QStringLiteral(OVRAMAC_SCREENSHOT_DIR "/notification.png");
    ASSERT_TRUE(balloon->grab().toImage().save(path)) << path.toStdString();
}

} // namespace
} // namespace ovramac
