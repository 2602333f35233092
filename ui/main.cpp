// OvraMac: a tray app that starts coding agents from what is said on the phone. The same program
// runs without a display (--headless) and answers its command line through the running instance.

#include "TrayController.h"

#include "ovramac/CommandLine.h"
#include "ovramac/app/CommandRunner.h"
#include "ovramac/app/FileCommandTarget.h"
#include "ovramac/app/InstanceClient.h"
#include "ovramac/app/InstanceLock.h"
#include "ovramac/app/InstanceServer.h"
#include "ovramac/app/LiveCommandTarget.h"
#include "ovramac/app/MacCompanionState.h"
#include "ovramac/app/ProjectsFileWatcher.h"
#include "ovramac/app/TerminationSignals.h"
#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/wiring/ProductionWiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace {

using namespace ovramac;

// A command is answered at once; a launch opens a terminal first.
constexpr int answerMilliseconds = 20000;

int say(const std::string& line, int status) {
    std::fputs(("ovramac: " + line + "\n").c_str(), stderr);
    return status;
}

int print(const CommandOutcome& outcome) {
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome.exitCode;
}

void nameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("OvraMac"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ovra"));
}

// The folder the single-instance lock guards, from the same home the config and projects file use.
QString ovraFolder() {
    return QString::fromStdString(ProductionWiring::services().fileSystem.homeDirectory() + "/.ovra");
}

// The lock is held only briefly by a command line acting on the files: wait that long for it.
constexpr int commandLockMilliseconds = 3000;

// Takes the lock, or gives what the running instance answered to `arguments`.
std::variant<std::monostate, CommandOutcome> takeLockOrAsk(InstanceLock& lock,
                                                           const std::vector<std::string>& arguments) {
    auto result = lock.tryAcquire();
    if (result == InstanceLock::Result::heldElsewhere) {
        if (const auto answer = InstanceClient::ask(lock.socketPath(), arguments, answerMilliseconds))
            return *answer;
        result = lock.tryAcquire(commandLockMilliseconds);
    }
    switch (result) {
    case InstanceLock::Result::acquired:
        return std::monostate{};
    case InstanceLock::Result::failed:
        return CommandOutcome{1, {}, "ovramac: " + lock.error().toStdString() + "\n"};
    case InstanceLock::Result::heldElsewhere:
        break;
    }
    return CommandOutcome{1,
                          {},
                          "ovramac: OvraMac is running (pid " + std::to_string(lock.holder()) +
                              ") but does not answer on " + lock.socketPath().toStdString() + "\n"};
}

// The state, its socket and its watcher, until the application ends (a signal, or Quit).
int runInstance(const AppCommand& command, const std::function<void(MacCompanionState&)>& showUi,
                const std::function<void()>& showPanel) {
    InstanceLock lock(ovraFolder());
    // A second tray start brings the running one forward; a second headless one only checks.
    const auto taken = takeLockOrAsk(lock, command.headless ? std::vector<std::string>{"status"}
                                                            : std::vector<std::string>{});
    if (const auto* answer = std::get_if<CommandOutcome>(&taken)) {
        if (!command.headless || answer->exitCode != 0) return print(*answer);
        return say("already running for " + ovraFolder().toStdString() + " (pid " +
                       std::to_string(lock.holder()) + ")",
                   1);
    }

    // Listening before anything else starts: a client that comes meanwhile waits in the backlog.
    MacCompanionState* state = nullptr;
    std::optional<LiveCommandTarget> target;
    InstanceServer server(lock.socketPath(), [&](const std::vector<std::string>& arguments) {
        if (arguments.empty()) {
            if (!showPanel)
                return CommandOutcome{
                    1, {}, "ovramac: running headless, without a panel; try ovramac status\n"};
            showPanel();
            return CommandOutcome{};
        }
        const auto parsed = CommandLine::parse(arguments);
        if (!parsed.command || parsed.command->verb == AppCommand::Verb::run ||
            parsed.command->verb == AppCommand::Verb::help)
            return CommandOutcome{
                2, {}, "ovramac: " + (parsed.command ? std::string("not a request") : parsed.error) + "\n"};
        return CommandRunner::run(*parsed.command, *target);
    });
    if (!server.listen())
        return say(
            "cannot listen on " + lock.socketPath().toStdString() + ": " + server.error().toStdString(), 1);
    state = &MacCompanionState::shared();
    target.emplace(*state);
    ProjectsFileWatcher watcher(*state);

    if (command.verbose) {
        const auto line = [](const QString& text) {
            std::fputs((text.toStdString() + "\n").c_str(), stdout);
            std::fflush(stdout);
        };
        QObject::connect(state, &MacCompanionState::statusMessageChanged,
                         [state, line] { line(state->statusMessage()); });
        QObject::connect(state, &MacCompanionState::launched, line);
    }
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    showUi(*state);
    QCoreApplication::exec();

    // Cancel the pending call and let the guard go before the statics are torn down.
    state->shutDown();
    QCoreApplication::processEvents();
    return 0;
}

// A command-line verb: the running instance answers it, or the files are changed directly.
int runCommand(AppCommand command) {
    if (command.verb == AppCommand::Verb::addProject)
        command.project =
            QDir::cleanPath(QFileInfo(QString::fromStdString(command.project)).absoluteFilePath())
                .toStdString();
    InstanceLock lock(ovraFolder());
    const auto taken = takeLockOrAsk(lock, CommandLine::arguments(command));
    if (const auto* answer = std::get_if<CommandOutcome>(&taken)) return print(*answer);
    // Holding the lock: no instance can start and write the files meanwhile.
    FileCommandTarget target(ProductionWiring::services());
    return print(CommandRunner::run(command, target));
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) return say(parsed.error + " (see ovramac --help)", 2);
    const auto& command = *parsed.command;
    if (command.verb == AppCommand::Verb::help) {
        std::fputs(CommandLine::usage().c_str(), stdout);
        return 0;
    }

    // Qt and the shells the app starts take the home from HOME; keep them on the one the app uses.
    const auto home = PosixFileSystem().homeDirectory();
    if (home.empty()) return say("cannot find the home folder: HOME is unset and the user has none", 1);
    ::setenv("HOME", home.c_str(), 1);

    if (command.verb != AppCommand::Verb::run) {
        QCoreApplication application(argc, argv);
        nameTheApplication();
        return runCommand(command);
    }
    if (command.headless) {
        QCoreApplication application(argc, argv);
        nameTheApplication();
        return runInstance(
            command, [](MacCompanionState&) {}, nullptr);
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
    std::unique_ptr<TrayController> tray;
    return runInstance(
        command, [&](MacCompanionState& state) { tray = std::make_unique<TrayController>(state); },
        [&] {
            if (tray) tray->showPanel();
        });
}
