#include "fixtures/PrivateBus.h"
#include "fixtures/TempDir.h"
#include "fixtures/XvfbDisplay.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

// The UI tests, on the screen that `--screen=` names; ctest starts each group on its own:
//   offscreen (without it)  drawn offscreen;
//   xvfb                    on a private X server, as a person's desktop would show them;
//   xvfb+bus                that and a private session bus, both made before the application, so
//                           Qt's tray looks for a StatusNotifierItem watcher on the test's bus and
//                           never on the machine's;
//   small:SCALE:WIDTH:HEIGHT  one small offscreen screen at that scale: the platform reads the
//                           screen from a file, and the scale from the environment, before the
//                           application starts.
// Listing the tests, as test discovery does, needs no display at all.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string screen = "offscreen";
    constexpr std::string_view option = "--screen=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(option))
            screen = argv[i] + option.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (::testing::GTEST_FLAG(list_tests)) screen = "offscreen";

    std::unique_ptr<ovramac::testing::XvfbDisplay> display;
    std::unique_ptr<ovramac::testing::PrivateBus> bus;
    std::unique_ptr<ovramac::testing::TempDir> dir;
    if (screen == "offscreen") {
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (screen == "xvfb" || screen == "xvfb+bus") {
        display = std::make_unique<ovramac::testing::XvfbDisplay>();
        if (!display->ready()) return 1;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (screen == "xvfb+bus") {
            bus = std::make_unique<ovramac::testing::PrivateBus>();
            if (!bus->running()) return 1;
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8().constData(), 1);
        }
    } else if (int scale = 0, width = 0, height = 0;
               std::sscanf(screen.c_str(), "small:%d:%d:%d", &scale, &width, &height) == 3) {
        dir = std::make_unique<ovramac::testing::TempDir>();
        const auto config = *dir / "screens.json";
        std::ofstream(config) << "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": "
                              << width << ", \"height\": " << height
                              << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        ::setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
    } else {
        std::cerr << "unknown screen: " << screen << "\n";
        return 2;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
