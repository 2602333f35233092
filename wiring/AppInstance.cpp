#include "ovramac/wiring/AppInstance.h"

#include "ovramac/app/Companion.h"
#include "ovramac/app/ProjectsFileWatcher.h"
#include "ovramac/app/TerminationSignals.h"
#include "ovramac/cli/InstanceLock.h"
#include "ovramac/cli/InstanceServer.h"
#include "ovramac/cli/LiveCommandTarget.h"
#include "ovramac/cli/Program.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace ovramac {
namespace {

int say(const std::string& line, int status) {
    std::fputs(("ovramac: " + line + "\n").c_str(), stderr);
    return status;
}

} // namespace

int AppInstance::run(const AppCommand& command, const std::string& home,
                     const std::function<Companion&()>& makeState,
                     const std::function<void(Companion&)>& showUi, const std::function<void()>& showPanel) {
    InstanceLock lock(Program::ovraFolder(home));
    // A second tray start brings the running one forward; a second headless one only checks.
    const auto answer = Program::lockOrAnswer(lock, command.headless ? std::vector<std::string>{"status"}
                                                                     : std::vector<std::string>{});
    if (answer) {
        if (!command.headless || answer->exitCode != 0) return Program::print(*answer);
        return say("already running for " + Program::ovraFolder(home).toStdString() + " (pid " +
                       std::to_string(lock.holder()) + ")",
                   1);
    }

    // Listening before anything else starts: a client that comes meanwhile waits in the backlog.
    std::optional<LiveCommandTarget> target;
    InstanceServer server(lock.socketPath(), [&](std::vector<std::string> arguments) {
        return Program::answer(std::move(arguments), *target, showPanel);
    });
    if (!server.listen())
        return say(
            "cannot listen on " + lock.socketPath().toStdString() + ": " + server.error().toStdString(), 1);
    auto& state = makeState();
    target.emplace(state);
    ProjectsFileWatcher watcher(state);

    if (command.verbose) {
        const auto line = [](const QString& text) {
            std::fputs((text.toStdString() + "\n").c_str(), stdout);
            std::fflush(stdout);
        };
        QObject::connect(&state.serverLink(), &ServerLink::statusMessageChanged,
                         [&state, line] { line(state.statusMessage()); });
        // What stands in the way, each time it changes: the status alone says only "Offline".
        QObject::connect(&state.serverLink(), &ServerLink::statusDetailChanged, [&state, line] {
            if (!state.statusDetail().isEmpty()) line(state.statusDetail());
        });
        QObject::connect(&state.launcher(), &Launcher::launched, line);
        QObject::connect(&state.launcher(), &Launcher::notStarted, line);
    }
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    showUi(state);
    QCoreApplication::exec();

    // Cancel the pending call and let the guard go before the statics are torn down.
    state.shutDown();
    QCoreApplication::processEvents();
    return 0;
}

} // namespace ovramac
