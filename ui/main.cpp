// OvraMac: a tray app that starts coding agents from what is said on the phone. The same program
// runs without a display (--headless) and answers its command line through the running instance.
// This file only chooses which of the three runs.

#include "TrayController.h"
#ifndef Q_OS_MACOS
#include "ColorSchemeWatcher.h"
#endif

#include "ovramac/app/Companion.h"
#include "ovramac/cli/CommandLine.h"
#include "ovramac/cli/CommandServices.h"
#include "ovramac/cli/HookCommand.h"
#include "ovramac/cli/HookMessage.h"
#include "ovramac/cli/Program.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/wiring/AppInstance.h"
#include "ovramac/wiring/ProductionWiring.h"

#include <QApplication>
#ifndef Q_OS_MACOS
#include <QDBusConnection>
#endif
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace ovramac;

int say(const std::string& line, int status) {
    std::fputs(("ovramac: " + line + "\n").c_str(), stderr);
    return status;
}

void nameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("OvraMac"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ovra"));
}

Companion& sharedState() {
    return Companion::shared();
}

} // namespace

int main(int argc, char** argv) {
    // An agent's hook, not a person: no usage, no errors, nothing but the instance's reply.
    if (argc >= 2 && argv[1] == HookMessage::verb) {
        QCoreApplication application(argc, argv);
        return HookCommand::run(std::vector<std::string>(argv + 2, argv + argc),
                                PosixFileSystem().homeDirectory());
    }
    const auto parsed = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        if (parsed.usage.empty()) return say(parsed.error + " (see ovramac --help)", 2);
        std::fputs(("ovramac: " + parsed.error + "\n" + parsed.usage).c_str(), stderr);
        return 2;
    }
    const auto& command = *parsed.command;
    if (command.verb == AppCommand::Verb::help) {
        std::fputs(CommandLine::usage(command.topic).c_str(), stdout);
        return 0;
    }
    if (command.verb == AppCommand::Verb::version) {
        std::fputs(CommandLine::version().c_str(), stdout);
        return 0;
    }

    // Qt and the shells the app starts take the home from HOME; keep them on the one the app uses.
    const auto home = PosixFileSystem().homeDirectory();
    if (home.empty()) return say("cannot find the home folder: HOME is unset and the user has none", 1);
    ::setenv("HOME", home.c_str(), 1);

    if (command.verb != AppCommand::Verb::run) {
        QCoreApplication application(argc, argv);
        nameTheApplication();
        return Program::runVerb(command, home, &ProductionWiring::commandServices);
    }
    if (command.headless) {
        QCoreApplication application(argc, argv);
        nameTheApplication();
        return AppInstance::run(
            command, home, &sharedState, [](Companion&) {}, nullptr);
    }

    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return say("no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start it in a desktop session, "
                   "or run ovramac --headless (and try it with the local relay: scripts/demo --headless)",
                   2);

    QApplication application(argc, argv);
    nameTheApplication();
    // A tray app: closing the panel never ends it; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);
#ifndef Q_OS_MACOS
    std::unique_ptr<ColorSchemeWatcher> colorScheme;
#endif
    std::unique_ptr<TrayController> tray;
    // A second start that asked for the panel before the tray was there.
    bool panelAsked = false;
    return AppInstance::run(
        command, home, &sharedState,
        [&](Companion& state) {
            // The loop's first request needs neither the tray nor the desktop's colours, and Qt
            // hands its body over on this thread: they wait until it is out.
            state.afterFirstRequest([&, &state = state] {
#ifndef Q_OS_MACOS
                // The panel follows the desktop's dark or light preference where it says one.
                colorScheme = std::make_unique<ColorSchemeWatcher>(QDBusConnection::sessionBus());
#endif
                tray = std::make_unique<TrayController>(state, ProductionWiring::sessionNameHeld());
                if (panelAsked) tray->showPanel();
            });
        },
        [&] {
            if (tray)
                tray->showPanel();
            else
                panelAsked = true;
        });
}
