#include "fixtures/PrivateBus.h"
#include "fixtures/XvfbDisplay.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// On a private X server and a private session bus, both made before the application, so Qt's
// tray looks for a StatusNotifierItem watcher on the test's bus and never on the machine's.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    ovramac::testing::XvfbDisplay display;
    if (!display.ready()) return 1;
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 0;
    {
        ovramac::testing::PrivateBus bus;
        if (!bus.running()) return 1;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
