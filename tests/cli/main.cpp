#include <QCoreApplication>
#include <gtest/gtest.h>

// A launch or an attach runs off the main thread and ends on its event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
