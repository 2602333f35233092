#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Widgets need a QApplication; without a display of their own the tests draw offscreen. Test
// discovery runs this binary without the test environment, so the default is set here.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
