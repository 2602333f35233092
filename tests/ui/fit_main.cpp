#include "fixtures/TempDir.h"

#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

// The panel on one small offscreen screen, at the scale the build asks for: the platform reads
// the screen from a file, and the scale from the environment, before the application starts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const ovramac::testing::TempDir dir;
    const auto config = dir / "screens.json";
    std::ofstream(config) << "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": "
                          << OVRAMAC_SCREEN_WIDTH << ", \"height\": " << OVRAMAC_SCREEN_HEIGHT
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    ::setenv("QT_SCALE_FACTOR", OVRAMAC_SCALE, 1);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
