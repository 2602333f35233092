// Holds the single-instance lock of $HOME/.ovra as a command line does while it writes the files,
// until its standard input closes. Started with a verb, as such a command line is.

#include "ovramac/cli/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ovramac::InstanceLock lock(QDir::homePath() + QStringLiteral("/.ovra"));
    if (lock.tryAcquire() != ovramac::InstanceLock::Result::acquired) return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
