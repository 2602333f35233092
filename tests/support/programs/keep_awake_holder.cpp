// Holds the platform's keep-awake until killed, on the buses the environment names.

#include "ovramac/platform/NativePrograms.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ovramac::PosixProcessRunner processes;
    const auto holder = ovramac::NativePrograms::keepAwake(processes);
    holder->hold();
    return QCoreApplication::exec();
}
