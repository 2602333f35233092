#include "MenuPanel.h"
#include "Symbols.h"
#include "TrayController.h"
#include "TrayStatus.h"

#include "fixtures/CompanionFixture.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace ovramac {
namespace {

using testing::FakeOvraServer;

// --- What the tray says in each state -------------------------------------------------------

struct StatusCase {
    const char* name;
    bool connected;
    bool live;
    bool attention;
    QString statusLine;
    std::optional<QString> lastLaunch;
    TrayLook look;
    QString itemStatus;
    QString toolTip;
};

class TrayStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TrayStatusTest, SaysTheStateAndTheLastLaunch) {
    const auto& c = GetParam();
    const auto status = TrayStatus::of(c.connected, c.live, c.attention, c.statusLine, c.lastLaunch);
    EXPECT_EQ(status.look, c.look);
    EXPECT_EQ(status.itemStatus.toStdString(), c.itemStatus.toStdString());
    EXPECT_EQ(status.toolTip.toStdString(), c.toolTip.toStdString());
}

const QString idleLine = QString::fromUtf8("Connected \u00b7 iPhone idle");

INSTANTIATE_TEST_SUITE_P(
    States, TrayStatusTest,
    ::testing::Values(
        // Hosts hide passive items, and a hidden icon cannot ask for setup.
        StatusCase{"NotConfigured", false, false, false, "Run npx getovra to configure ~/.ovra/config.json",
                   std::nullopt, TrayLook::disconnected, "Active",
                   "OvraMac\nRun npx getovra to configure ~/.ovra/config.json"},
        StatusCase{"OfflineAfterALaunch", false, false, false, "Offline, retrying",
                   "Started Claude Code in web", TrayLook::disconnected, "Active",
                   "OvraMac\nOffline, retrying\nStarted Claude Code in web"},
        // A live flag left from before the link dropped must not light the icon.
        StatusCase{"OfflineWhileTheFlagSaysLive", false, true, false, "Offline, retrying", std::nullopt,
                   TrayLook::disconnected, "Active", "OvraMac\nOffline, retrying"},
        StatusCase{"ConnectedIdle", true, false, false, idleLine, "Started Claude Code in web",
                   TrayLook::idle, "Active", "OvraMac\n" + idleLine + "\nStarted Claude Code in web"},
        // A live phone is no alarm: hosts paint attention as one.
        StatusCase{"Live", true, true, false, "iPhone is Live", "Started Codex in My App", TrayLook::live,
                   "Active", "OvraMac\niPhone is Live\nStarted Codex in My App"},
        StatusCase{"KeyRefused", false, false, true, "Offline, retrying", std::nullopt,
                   TrayLook::disconnected, "NeedsAttention", "OvraMac\nOffline, retrying"},
        StatusCase{"LiveAndWaitingForTheUser", true, true, true, "iPhone is Live", std::nullopt,
                   TrayLook::live, "NeedsAttention", "OvraMac\niPhone is Live"},
        StatusCase{"NothingToSayYet", true, false, false, "", QString(), TrayLook::idle, "Active",
                   "OvraMac"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The drawn icon -------------------------------------------------------------------------

QPalette panelPalette(bool dark) {
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x2b, 0x2b, 0x2e) : QColor(0xf4, 0xf4, 0xf4));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    return palette;
}

QImage drawn(TrayLook look, int size, const QPalette& palette) {
    return Symbols::tray(look, palette)
        .pixmap(QSize(size, size))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// How much of the pixel is the glyph's own `ink`, not its faint rim of the other lightness.
double inkOf(QRgb pixel, const QColor& ink) {
    const QColor c(pixel);
    return distance(c, ink) < distance(c, Symbols::rimFor(ink)) ? qAlpha(pixel) / 255.0 : 0.0;
}

// Share of the square the glyph's ink covers, counting partly covered pixels by their alpha.
double coverage(const QImage& image, const QColor& ink) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += inkOf(image.pixel(x, y), ink);
    return sum / (image.width() * image.height());
}

double inkAt(const QImage& image, double fx, double fy, const QColor& ink) {
    return inkOf(image.pixel(int(fx * image.width()), int(fy * image.height())), ink);
}

double luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon as the panel shows it: composed over the panel's colour.
QImage onPanel(const QImage& icon, const QColor& panel) {
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, icon);
    return shown;
}

constexpr std::array looks{TrayLook::disconnected, TrayLook::idle, TrayLook::live};

struct IconCase {
    int size;
    bool dark;
};

class TrayIconDrawingTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(TrayIconDrawingTest, EachFaceIsDrawnAtTheTraySize) {
    const auto [size, dark] = GetParam();
    for (const auto look : looks)
        EXPECT_EQ(drawn(look, size, panelPalette(dark)).size(), QSize(size, size)) << int(look);
}

TEST_P(TrayIconDrawingTest, TheFacesDifferWhereAPersonLooks) {
    const auto [size, dark] = GetParam();
    const auto palette = panelPalette(dark);
    const QColor ink = Symbols::trayForeground(palette);
    const QColor accent = Symbols::trayAccent(palette);
    const QImage off = drawn(TrayLook::disconnected, size, palette);
    const QImage idle = drawn(TrayLook::idle, size, palette);
    const QImage live = drawn(TrayLook::live, size, palette);

    // Filled against outlined: the live disc covers far more of the square.
    EXPECT_GT(coverage(live, accent), 1.6 * coverage(idle, ink))
        << coverage(live, accent) << " " << coverage(idle, ink);
    // Struck through: ink on the diagonal, away from the ring and the bars, where the outline has none.
    for (const double at : {0.27, 0.73}) {
        EXPECT_GT(inkAt(off, at, at, ink), 0.5) << at;
        EXPECT_LT(inkAt(idle, at, at, ink), 0.2) << at;
    }
    // Hollow: no waveform beside the stroke, where the outline has its bars.
    for (const double at : {0.31, 0.69}) {
        EXPECT_LT(inkAt(off, at, 0.5, ink), 0.2) << at;
        EXPECT_GT(inkAt(idle, at, 0.5, ink), 0.5) << at;
    }
    // The middle bar is there in the outline, and not in the accent on the live disc.
    EXPECT_GT(inkAt(idle, 0.5, 0.5, ink), 0.5);
    EXPECT_LT(inkAt(live, 0.5, 0.5, accent), 0.2);
    // Between the bars the live disc is filled.
    EXPECT_GT(inkAt(live, 0.5, 0.8, accent), 0.9);
}

TEST_P(TrayIconDrawingTest, StandsOutOnThePanel) {
    const auto [size, dark] = GetParam();
    const auto palette = panelPalette(dark);
    const QColor panel = palette.color(QPalette::Window);
    for (const auto look : looks) {
        const QImage icon = drawn(look, size, palette);
        const QImage shown = onPanel(icon, panel);
        // The best-contrasting pixel stands for the stroke colour as a person sees it.
        double best = 1;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) == 255)
                    best = std::max(best, contrast(QColor(shown.pixel(x, y)), panel));
        // Text-level contrast for the monochrome faces; the accent colour's own bound for live.
        EXPECT_GE(best, look == TrayLook::live ? 3.0 : 4.5) << int(look);
    }
}

// A host's bar may be dark while the desktop's palette is light, or the other way round: the
// faces drawn for one still read on the other.
TEST_P(TrayIconDrawingTest, StillReadsOnABarOfTheOtherKind) {
    const auto [size, dark] = GetParam();
    const QColor bar = panelPalette(!dark).color(QPalette::Window);
    for (const auto look : looks) {
        const QImage icon = drawn(look, size, panelPalette(dark));
        const QImage shown = onPanel(icon, bar);
        double best = 1;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > 0)
                    best = std::max(best, contrast(QColor(shown.pixel(x, y)), bar));
        EXPECT_GE(best, 3.0) << int(look);
    }
}

TEST_P(TrayIconDrawingTest, LiveWearsTheAccentColour) {
    const auto [size, dark] = GetParam();
    const auto palette = panelPalette(dark);
    const QImage live = drawn(TrayLook::live, size, palette);
    const QColor ink(live.pixel(int(0.5 * size), int(0.8 * size)));
    EXPECT_EQ(ink.rgb(), Symbols::trayAccent(palette).rgb());
    EXPECT_NE(Symbols::trayAccent(palette).hue(), -1) << "a colour, not a grey";
}

INSTANTIATE_TEST_SUITE_P(SizesAndPanels, TrayIconDrawingTest,
                         ::testing::Values(IconCase{16, false}, IconCase{22, false}, IconCase{24, false},
                                           IconCase{32, false}, IconCase{16, true}, IconCase{22, true},
                                           IconCase{24, true}, IconCase{32, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.size) +
                                    (info.param.dark ? "OnDark" : "OnLight");
                         });

struct BarCase {
    int size;
    QColor bar;
};

void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.size << "px on " << c.bar.name().toStdString();
}

class TrayFaceOnAnyBar : public ::testing::TestWithParam<BarCase> {};

// StatusNotifierItem hosts draw the picture as given, on a bar that may be dark or light whatever
// the desktop's palette says: the main stroke of every face stands out on both kinds.
TEST_P(TrayFaceOnAnyBar, TheMainStrokeStandsOutFromTheBar) {
    const auto [size, bar] = GetParam();
    for (const auto look : looks) {
        const QImage icon = Symbols::trayOnAnyBar(look)
                                .pixmap(QSize(size, size))
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(size, size));
        // The main stroke: the commonest colour of the pixels the glyph covers whole.
        std::map<QRgb, int> counts;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAlpha(icon.pixel(x, y)) == 255) ++counts[icon.pixel(x, y)];
        ASSERT_FALSE(counts.empty()) << int(look);
        const auto main = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        // A stroke, not a stray pixel.
        EXPECT_GE(main->second, size) << int(look);
        EXPECT_GE(contrast(QColor(main->first), bar), 3.0)
            << int(look) << ": " << QColor(main->first).name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    DarkAndLightBars, TrayFaceOnAnyBar,
    ::testing::Values(BarCase{16, QColor(0x20, 0x20, 0x20)}, BarCase{22, QColor(0x20, 0x20, 0x20)},
                      BarCase{24, QColor(0x20, 0x20, 0x20)}, BarCase{16, QColor(0xf0, 0xf0, 0xf0)},
                      BarCase{22, QColor(0xf0, 0xf0, 0xf0)}, BarCase{24, QColor(0xf0, 0xf0, 0xf0)}),
    [](const auto& info) {
        return std::to_string(info.param.size) + (info.param.bar.lightness() < 128 ? "OnDark" : "OnLight");
    });

TEST(TrayIconForeground, FollowsThePanelLightness) {
    EXPECT_LT(Symbols::trayForeground(panelPalette(false)).lightness(), 64);
    EXPECT_GT(Symbols::trayForeground(panelPalette(true)).lightness(), 192);
}

// --- The tray controller on a real state object ---------------------------------------------

QImage imageOf(const QIcon& icon) {
    return icon.pixmap(QSize(22, 22)).toImage();
}

class TrayControllerTest : public testing::CompanionFixture {
protected:
    void TearDown() override {
        QApplication::setPalette(original);
        CompanionFixture::TearDown();
    }
    // The server says the phone is live while `live` is.
    void serve() {
        server.setScript([this](const FakeOvraServer::Request& r) {
            if (r.tool == "presence") return FakeOvraServer::structured({{"phone_live", live.load()}});
            return FakeOvraServer::idle(r);
        });
        writeConfig();
    }
    static bool shows(const TrayController& tray, TrayLook look) {
        return imageOf(tray.trayIcon()->icon()) == imageOf(Symbols::tray(look, QApplication::palette()));
    }

    std::atomic<bool> live{false};
    const QPalette original = QApplication::palette();
};

TEST_F(TrayControllerTest, FollowsTheLinkAndThePhoneWithoutThePanelOpen) {
    start();
    TrayController tray(*state);
    EXPECT_EQ(tray.status().look, TrayLook::disconnected);
    EXPECT_TRUE(shows(tray, TrayLook::disconnected));
    ASSERT_TRUE(waitFor([&] { return state->statusMessage().startsWith("Run npx"); }));
    EXPECT_EQ(tray.trayIcon()->toolTip(), "OvraMac\nRun npx getovra to configure ~/.ovra/config.json");
    EXPECT_EQ(tray.status().itemStatus, "Active");

    serve();
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }, 20000));
    EXPECT_TRUE(shows(tray, TrayLook::idle));
    EXPECT_EQ(tray.trayIcon()->toolTip(), "OvraMac\n" + idleLine);
    EXPECT_EQ(tray.status().itemStatus, "Active");

    live = true;
    ASSERT_TRUE(waitFor([&] { return state->phoneLive(); }, 20000));
    EXPECT_TRUE(shows(tray, TrayLook::live));
    EXPECT_EQ(tray.trayIcon()->toolTip(), "OvraMac\niPhone is Live");
    EXPECT_EQ(tray.status().itemStatus, "Active");

    live = false;
    ASSERT_TRUE(waitFor([&] { return !state->phoneLive(); }, 20000));
    EXPECT_TRUE(shows(tray, TrayLook::idle));
    EXPECT_FALSE(tray.panel()->isVisible());
}

TEST_F(TrayControllerTest, TheTooltipGainsTheLastLaunch) {
    writeProjects({project("1", "web", "claude")});
    serve();
    start();
    TrayController tray(*state);
    ASSERT_TRUE(waitFor([&] { return state->serverConnected(); }, 20000));
    QCoro::waitFor(state->launchProject(state->projects()[0]));
    ASSERT_TRUE(state->lastLaunched());
    EXPECT_EQ(tray.trayIcon()->toolTip(), "OvraMac\n" + idleLine + "\n" + *state->lastLaunched());
    EXPECT_TRUE(tray.trayIcon()->toolTip().endsWith("Started Claude Code in web"));
}

TEST_F(TrayControllerTest, IsDrawnAgainForADarkPanel) {
    QApplication::setPalette(panelPalette(false));
    start();
    TrayController tray(*state);
    const QImage light = imageOf(tray.trayIcon()->icon());
    EXPECT_TRUE(shows(tray, TrayLook::disconnected));

    QApplication::setPalette(panelPalette(true));
    ASSERT_TRUE(waitFor([&] { return shows(tray, TrayLook::disconnected); }));
    EXPECT_NE(imageOf(tray.trayIcon()->icon()), light);
}

// A user's icon theme that draws the tray's faces gives them; hicolor, the theme every other falls
// back to and where the package puts none of them, is not asked, and the drawn faces stand.
TEST_F(TrayControllerTest, TakesTheFacesOfAUsersThemeThatHasThem) {
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const std::string icons = home / "icons";
    for (const char* theme : {"faces", "hicolor"}) {
        std::filesystem::create_directories(icons + "/" + theme + "/22x22");
        std::ofstream(icons + "/" + theme + "/index.theme")
            << "[Icon Theme]\nName=" << theme << "\nDirectories=22x22\n\n[22x22]\nSize=22\nType=Fixed\n";
        QImage red(22, 22, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(
            red.save(QString::fromStdString(icons + "/" + theme + "/22x22/ovramac-offline-symbolic.png")));
    }
    QIcon::setThemeSearchPaths({QString::fromStdString(icons)});
    start();
    for (const auto& [theme, themed] : {std::pair{"faces", true}, std::pair{"hicolor", false}}) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        TrayController tray(*state);
        const QImage shown = imageOf(tray.trayIcon()->icon());
        EXPECT_EQ(shown.pixelColor(11, 11) == QColor(Qt::red), themed) << theme;
        EXPECT_EQ(shows(tray, TrayLook::disconnected), !themed) << theme;
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

} // namespace
} // namespace ovramac
