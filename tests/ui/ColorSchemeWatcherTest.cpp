/*
 * Runs the watcher against a portal on a private bus and checks both the scheme it reports and the
 * palette the application ends up with. A test offers a portal first and starts the watcher
 * second, then waits with the event loop turning, because question and answer travel over the bus.
 * The palette belongs to the whole application, so it is saved before a test and put back after
 * it.
 */
#include "ColorSchemeWatcher.h"

#include "fakes/dbus/FakePortalSettings.h"
#include "fixtures/PrivateBus.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace ovramac {
namespace {

using Scheme = ColorSchemeWatcher::Scheme;

// The watcher on a private bus, against a fake portal of the test's own.
class ColorSchemeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        themePalette = QApplication::palette();
    }
    void TearDown() override {
        // The watcher goes first, so it cannot apply a palette over the one restored below.
        watcher.reset();
        // Each test starts from the theme's palette, whatever the one before it applied.
        QApplication::setPalette(themePalette);
    }
    void offer(std::optional<uint> scheme) {
        portal = std::make_unique<testing::FakePortalSettings>(bus.connect(), scheme);
        ASSERT_TRUE(portal->registered());
    }
    void watch() { watcher = std::make_unique<ColorSchemeWatcher>(bus.connect()); }
    static QColor window() { return QApplication::palette().color(QPalette::Window); }

    testing::PrivateBus bus;
    QPalette themePalette;
    std::unique_ptr<testing::FakePortalSettings> portal;
    std::unique_ptr<ColorSchemeWatcher> watcher;
};

TEST_F(ColorSchemeWatcherTest, FollowsThePortalsPreferenceAndItsChanges) {
    offer(1u);
    watch();
    // qWaitFor turns the event loop until the condition holds or 20 seconds pass; without that the
    // reply would not be handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->scheme() == Scheme::dark; }, 20000));
    EXPECT_EQ(window(), ColorSchemeWatcher::darkPalette().color(QPalette::Window));
    // Lightness runs from 0 to 255, so 128 splits dark from light.
    EXPECT_LT(window().lightness(), 128);

    portal->change(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->scheme() == Scheme::light; }, 20000));
    EXPECT_GT(window().lightness(), 128);
    EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightness(), 128);

    // No preference: the theme's own palette again.
    portal->change(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->scheme() == Scheme::theme; }, 20000));
    EXPECT_EQ(window(), themePalette.color(QPalette::Window));
}

TEST_F(ColorSchemeWatcherTest, WithoutTheSettingOrThePortalTheThemeStays) {
    offer(std::nullopt);
    watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->reads() == 1; }, 20000));
    // The portal counts a read before it answers, so the wait above can end with the reply still
    // under way; this gives the watcher a chance to take it.
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher->scheme(), Scheme::theme);
    EXPECT_EQ(window(), themePalette.color(QPalette::Window));

    // Now the service name is gone from the bus as well, and the new watcher has to start on the
    // theme.
    portal.reset();
    watch();
    EXPECT_EQ(watcher->scheme(), Scheme::theme);
    EXPECT_EQ(window(), themePalette.color(QPalette::Window));
}

TEST(ColorSchemeValue, OneIsDarkTwoIsLightAnythingElseIsTheTheme) {
    EXPECT_EQ(ColorSchemeWatcher::fromPortalValue(QVariant(1u)), Scheme::dark);
    EXPECT_EQ(ColorSchemeWatcher::fromPortalValue(QVariant(2u)), Scheme::light);
    // The value may come wrapped in a second variant, as the fake portal's Read sends it.
    EXPECT_EQ(ColorSchemeWatcher::fromPortalValue(QVariant::fromValue(QDBusVariant(1u))), Scheme::dark);
    for (const QVariant& other : {QVariant(0u), QVariant(7u), QVariant(), QVariant(QStringLiteral("dark"))})
        EXPECT_EQ(ColorSchemeWatcher::fromPortalValue(other), Scheme::theme)
            << other.toString().toStdString();
}

} // namespace
} // namespace ovramac
