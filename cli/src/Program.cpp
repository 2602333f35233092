#include "ovramac/cli/Program.h"
#include "ovramac/ProjectList.h"

#include "ovramac/app/ServerConfig.h"
#include "ovramac/cli/AccessKeyInput.h"
#include "ovramac/cli/CommandLine.h"
#include "ovramac/cli/CommandRunner.h"
#include "ovramac/cli/FileCommandTarget.h"
#include "ovramac/cli/HookMessage.h"
#include "ovramac/cli/InstanceClient.h"
#include "ovramac/cli/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <variant>

namespace ovramac {
namespace {

// A command is answered at once; a launch opens a terminal first.
constexpr int answerMilliseconds = 20000;
// The lock is held only briefly by a command line acting on the files: wait that long for it.
constexpr int commandLockMilliseconds = 3000;
// An instance asked to quit ends its passes and lets its keep-awake guard go first.
constexpr int quitMilliseconds = 20000;

int say(const std::string& line, int status) {
    std::fputs(("ovramac: " + line + "\n").c_str(), stderr);
    return status;
}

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
    const auto pid = std::to_string(lock.holder());
    // Only an instance is said to be running: a command line holds the lock while it writes.
    if (lock.holderKind() == InstanceLock::Holder::command)
        return CommandOutcome{1,
                              {},
                              "ovramac: another ovramac command (pid " + pid +
                                  ") is changing the files; try again when it is done\n"};
    return CommandOutcome{1,
                          {},
                          "ovramac: OvraMac is running (pid " + pid + ") but does not answer on " +
                              lock.socketPath().toStdString() + "\n"};
}

// The instance said it quits: done once it has let the lock go, so that what comes next (a new
// start, an uninstall) finds it gone.
int quitAnswered(const std::variant<std::monostate, CommandOutcome>& taken, InstanceLock& lock) {
    const auto* answer = std::get_if<CommandOutcome>(&taken);
    if (!answer) return say("OvraMac is not running", 1);
    if (answer->exitCode != 0) return Program::print(*answer);
    const auto pid = std::to_string(lock.holder());
    if (lock.tryAcquire(quitMilliseconds) != InstanceLock::Result::acquired)
        return say("OvraMac (pid " + pid + ") was asked to quit but is still running", 1);
    return Program::print(*answer);
}

// In a terminal, `attach` becomes tmux in this very process: no instance is asked, the windows
// are tmux's to list.
int attachInPlace(const AppCommand& command, const CommandServices& services) {
    FileCommandTarget target(services);
    const auto found = ProjectList::find(target.projects(), command.project);
    if (!found.project) return say(found.error, 1);
    const auto line = target.attachLine(*found.project);
    if (const auto* why = std::get_if<std::string>(&line)) return say(*why, 1);
    const auto& program = std::get<ProgramLine>(line);
    std::vector<char*> argv{const_cast<char*>(program.program.c_str())};
    for (const auto& argument : program.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::execv(program.program.c_str(), argv.data());
    return say("cannot run " + program.program + ": " + std::strerror(errno), 1);
}

int sentence(ConfigWriter::Problem problem) {
    return say(ServerConfig::sentence(problem), 1);
}

// Saves the address and the key from standard input in ~/.ovra/config.json as the dialog does. A
// running instance needs no word: its loop reads the file on every pass, as after the dialog.
int connectTo(const std::string& url, FileSystem& fileSystem) {
    // Before the key is asked for: a mistyped address costs no typing.
    if (const auto problem = ServerConfig::addressProblem(url)) return sentence(*problem);
    auto read = AccessKeyInput::read(STDIN_FILENO, STDERR_FILENO);
    if (!read.key) return say(read.error, 1);
    const auto problem = ServerConfig::save(url, *read.key, fileSystem);
    std::fill(read.key->begin(), read.key->end(), '\0');
    if (problem) return sentence(*problem);
    std::fputs(
        ("Saved the server address and access key in " + ServerConfig::path(fileSystem) + "\n").c_str(),
        stdout);
    return 0;
}

} // namespace

int Program::runVerb(AppCommand command, const std::string& home,
                     const std::function<CommandServices()>& services) {
    // Refused here, by its bytes: on its way to an instance, stray bytes would become U+FFFD and
    // name another folder.
    if (command.verb == AppCommand::Verb::addProject && !ProjectList::isUsableText(command.project))
        return say(ProjectList::unusablePathRefusal(command.project), 1);
    if (command.verb == AppCommand::Verb::addProject)
        command.project =
            QDir::cleanPath(QFileInfo(QString::fromStdString(command.project)).absoluteFilePath())
                .toStdString();
    if (command.verb == AppCommand::Verb::attach && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
        return attachInPlace(command, services());
    if (command.verb == AppCommand::Verb::connect) return connectTo(command.url, services().fileSystem);
    InstanceLock lock(Program::ovraFolder(home));
    const auto taken = takeLockOrAsk(lock, CommandLine::arguments(command));
    if (command.verb == AppCommand::Verb::quit) return quitAnswered(taken, lock);
    if (const auto* answer = std::get_if<CommandOutcome>(&taken)) return Program::print(*answer);
    // Holding the lock: no instance can start and write the files meanwhile.
    FileCommandTarget target(services());
    return Program::print(QCoro::waitFor(CommandRunner::run(command, target)));
}

std::optional<CommandOutcome> Program::lockOrAnswer(InstanceLock& lock,
                                                    const std::vector<std::string>& arguments) {
    auto taken = takeLockOrAsk(lock, arguments);
    if (auto* answer = std::get_if<CommandOutcome>(&taken)) return std::move(*answer);
    return std::nullopt;
}

QCoro::Task<CommandOutcome> Program::answer(std::vector<std::string> arguments, CommandTarget& target,
                                            std::function<void()> showPanel) {
    if (arguments.empty()) {
        if (!showPanel)
            co_return CommandOutcome{
                1, {}, "ovramac: running headless, without a panel; try ovramac status\n"};
        showPanel();
        co_return CommandOutcome{};
    }
    if (auto message = HookMessage::from(arguments)) {
        // Printed by the hook as it is: the reply an agent reads on its hook's standard output.
        auto output = co_await target.hook(std::move(*message));
        co_return CommandOutcome{0, std::move(output), {}};
    }
    const auto parsed = CommandLine::parse(arguments);
    if (parsed.command && parsed.command->verb == AppCommand::Verb::quit) {
        // After the answer is out: the event loop ends as on SIGTERM, and the lock goes last.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
        co_return CommandOutcome{0, "OvraMac quit\n", {}};
    }
    if (!parsed.command || parsed.command->verb == AppCommand::Verb::run ||
        parsed.command->verb == AppCommand::Verb::help || parsed.command->verb == AppCommand::Verb::version ||
        parsed.command->verb == AppCommand::Verb::connect)
        co_return CommandOutcome{
            2, {}, "ovramac: " + (parsed.command ? std::string("not a request") : parsed.error) + "\n"};
    co_return co_await CommandRunner::run(*parsed.command, target);
}

int Program::print(const CommandOutcome& outcome) {
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome.exitCode;
}

QString Program::ovraFolder(const std::string& home) {
    return QString::fromStdString(home + "/.ovra");
}

} // namespace ovramac
