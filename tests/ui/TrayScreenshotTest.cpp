#include "Symbols.h"
#include "TrayController.h"

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "PanelFixture.h"
#include "fixtures/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <array>

namespace ovramac {
namespace {

using testing::FakeOvraServer;

constexpr std::array looks{TrayLook::disconnected, TrayLook::idle, TrayLook::live};
constexpr std::array sizes{16, 22, 24, 32};

QString shotPath(const QString& name) {
    QDir().mkpath(OVRAMAC_SCREENSHOT_DIR);
    return QStringLiteral(OVRAMAC_SCREENSHOT_DIR) + "/" + name + ".png";
}

QPalette lightPalette() {
    QPalette palette(QColor(0xe8, 0xe8, 0xea), QColor(0xf4, 0xf4, 0xf4));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, Qt::black);
    return palette;
}

// Share of the pixels within a small distance of `ink`.
double inked(const QImage& image, const QColor& ink) {
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            near += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                        std::abs(c.blue() - ink.blue()) <
                    48;
        }
    return double(near) / (image.width() * image.height());
}

// Each face at each tray size, on a light and on a dark panel, at 1x and magnified four times
// with whole pixels, so a person can judge both the real size and the pixels.
TEST(TrayIconSheet, EachFaceAtTraySizesOnLightAndDarkPanels) {
    constexpr int cell = 40;
    constexpr int zoom = 4;
    const int columns = int(sizes.size());
    const int bandHeight = int(looks.size()) * (cell + 32 * zoom);
    QImage sheet(columns * 32 * zoom + 16 + columns * cell, 2 * bandHeight, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (const bool dark : {false, true}) {
        const QPalette palette = dark ? testing::darkPalette() : lightPalette();
        const int top = dark ? bandHeight : 0;
        painter.fillRect(QRect(0, top, sheet.width(), bandHeight), palette.color(QPalette::Window));
        for (int row = 0; row < int(looks.size()); ++row) {
            const int y = top + row * (cell + 32 * zoom);
            for (int column = 0; column < columns; ++column) {
                const int size = sizes[column];
                const QImage icon = Symbols::tray(looks[row], palette).pixmap(size, size).toImage();
                painter.drawImage(column * cell + (cell - size) / 2, y + (cell - size) / 2, icon);
                painter.drawImage(
                    QPoint(columns * cell + 16 + column * 32 * zoom, y + cell),
                    icon.scaled(size * zoom, size * zoom, Qt::KeepAspectRatio, Qt::FastTransformation));
            }
        }
    }
    painter.end();
    ASSERT_TRUE(sheet.save(shotPath("tray-icons")));
}

// The faces a StatusNotifierItem host is given, on a dark and on a light bar, at 16, 22 and 24
// pixels and magnified four times: one picture, readable on either.
TEST(TrayIconSheet, TheItemsFacesOnDarkAndLightBars) {
    constexpr int cell = 32;
    constexpr int zoom = 4;
    const std::vector<int> barSizes{16, 22, 24};
    const int columns = int(barSizes.size()) * int(looks.size());
    const int bandHeight = cell + 24 * zoom + 8;
    QImage sheet(columns * (24 * zoom + 8), 2 * bandHeight, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (const auto& [band, bar] :
         {std::pair{0, QColor(0x20, 0x20, 0x20)}, std::pair{1, QColor(0xf0, 0xf0, 0xf0)}}) {
        const int top = band * bandHeight;
        painter.fillRect(QRect(0, top, sheet.width(), bandHeight), bar);
        for (int face = 0; face < int(looks.size()); ++face)
            for (int which = 0; which < int(barSizes.size()); ++which) {
                const int size = barSizes[which];
                const int x = (face * int(barSizes.size()) + which) * (24 * zoom + 8);
                const QImage icon = Symbols::trayOnAnyBar(looks[face]).pixmap(size, size).toImage();
                painter.drawImage(x + (cell - size) / 2, top + (cell - size) / 2, icon);
                painter.drawImage(
                    QPoint(x, top + cell),
                    icon.scaled(size * zoom, size * zoom, Qt::KeepAspectRatio, Qt::FastTransformation));
            }
    }
    painter.end();
    ASSERT_TRUE(sheet.save(shotPath("tray-item-faces")));
}

// The icon in a real X11 tray (trayer) tinted as a light or a dark panel, in each face.
class TrayerScreenshot : public testing::PanelFixture, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        if (trayHost) trayHost->terminate();
        QApplication::setPalette(original);
        PanelFixture::TearDown();
    }
    // What the tray shows around the icon now, as the X server has it.
    QImage grabTray(const QSystemTrayIcon& icon) const {
        const QRect around = icon.geometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
            .toImage();
    }

    PosixProcessRunner trayProcesses;
    std::unique_ptr<ChildProcess> trayHost;
    std::atomic<bool> live{false};
    const QPalette original = QApplication::palette();
};

TEST_P(TrayerScreenshot, EachFace) {
    const bool dark = GetParam();
    QApplication::setPalette(dark ? testing::darkPalette() : lightPalette());
    auto host = testing::XvfbDisplay::tray();
    host.arguments.insert(host.arguments.end(), {"--transparent", "true", "--alpha", "0", "--tint",
                                                 dark ? "0x262628" : "0xf4f4f4"});
    trayHost = trayProcesses.startOwned(host, StandardInput::inherited, StandardError::discarded);
    ASSERT_TRUE(trayHost);
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));

    start();
    TrayController tray(*state);
    ASSERT_TRUE(waitFor([&] { return tray.trayIcon()->isVisible() && tray.trayIcon()->geometry().isValid(); },
                        20000));
    std::vector<QImage> shots;
    // Waits for the host to paint the new face: the pixels change from the last shot, and the
    // face's own colour covers a good part of the icon (not a blank frame between two).
    const auto shoot = [&](TrayLook look) {
        const QColor ink = look == TrayLook::live ? Symbols::trayAccent(QApplication::palette())
                                                  : Symbols::trayForeground(QApplication::palette());
        QImage shot;
        EXPECT_TRUE(waitFor(
            [&] {
                shot = grabTray(*tray.trayIcon());
                return !shot.isNull() && (shots.empty() || shot != shots.back()) &&
                       inked(shot, ink) > (look == TrayLook::live ? 0.3 : 0.08);
            },
            20000))
            << int(look);
        shots.push_back(shot);
    };
    ASSERT_TRUE(waitFor([&] { return state->statusMessage().startsWith("Run npx"); }, 20000));
    shoot(TrayLook::disconnected);

    server.setScript([this](const FakeOvraServer::Request& r) {
        if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", live.load()}});
        return FakeOvraServer::idle(r);
    });
    writeConfig();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }, 20000));
    shoot(TrayLook::idle);
    live = true;
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }, 20000));
    shoot(TrayLook::live);

    // Side by side, at 1x and three times with whole pixels.
    const QSize one = shots[0].size();
    QImage strip(one.width() * 3 * 4, one.height() * 4, QImage::Format_ARGB32);
    strip.fill(dark ? QColor(0x26, 0x26, 0x28) : QColor(0xf4, 0xf4, 0xf4));
    QPainter painter(&strip);
    for (int i = 0; i < 3; ++i) {
        painter.drawImage(i * one.width(), 0, shots[i]);
        painter.drawImage(QPoint(i * one.width() * 3, one.height()),
                          shots[i].scaled(one * 3, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    painter.end();
    ASSERT_TRUE(strip.save(shotPath(dark ? "tray-trayer-dark" : "tray-trayer-light")));
}

INSTANTIATE_TEST_SUITE_P(Panels, TrayerScreenshot, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

} // namespace
} // namespace ovramac
