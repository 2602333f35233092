#include "MenuPanel.h"

#include "../app/CompanionFixture.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <set>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

// Renders the panel in the states a person sees most and saves each for them to look at.
class PanelScreenshots : public CompanionFixture {
protected:
    void shoot(const QString& name) {
        MenuPanel panel(*state);
        panel.show();
        QTest::qWait(100);
        const QImage image = panel.grab().toImage();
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

} // namespace
} // namespace ovramac
