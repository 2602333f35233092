#include "fixtures/XvfbDisplay.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// These tests draw on a private X server, as a person's desktop would show them. Test
// discovery runs the binary only to list the tests, which needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    std::unique_ptr<ovramac::testing::XvfbDisplay> display;
    if (!listing) {
        display = std::make_unique<ovramac::testing::XvfbDisplay>();
        if (!display->ready()) return 1;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
