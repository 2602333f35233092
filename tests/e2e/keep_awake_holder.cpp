// Holds the platform's keep-awake until killed, on the buses the environment names.

#include "ovramac/app/ChildKeepAwakeHolder.h"
#include "ovramac/platform/NativePrograms.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Declared before the holder, so it is destroyed after it.
    ovramac::PosixProcessRunner processes;
    const auto holder = ovramac::NativePrograms::keepAwake([&](const ovramac::KeepAwakeProgram& program) {
        return std::unique_ptr<ovramac::KeepAwakeHolder>(
            std::make_unique<ovramac::ChildKeepAwakeHolder>(processes, program));
    });
    // The hold is taken once. Nothing below releases it or quits the loop, so it lasts until a
    // signal ends the process.
    holder->hold();
    return QCoreApplication::exec();
}
