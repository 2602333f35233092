// OvraMac: a tray app that starts coding agents from what is said on the phone.

#include "TrayController.h"

#include "ovramac/app/MacCompanionState.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OvraMac"));
    QApplication::setOrganizationName(QStringLiteral("Ovra"));
    // A tray app: closing the panel never ends it; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);

    // One instance per user: a second start leaves at once and touches nothing.
    const auto lockFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(lockFolder);
    QLockFile lock(lockFolder + QStringLiteral("/ovramac.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) return 0;

    // Building the status item asks for the shared state, which starts everything else.
    ovramac::TrayController tray(ovramac::MacCompanionState::shared());
    return QApplication::exec();
}
