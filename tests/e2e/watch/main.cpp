#include <QCoreApplication>
#include <gtest/gtest.h>

// The stand-in desktop services answer on this process's event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
