#pragma once

#include "ovramac/cli/AppCommand.h"
#include "ovramac/cli/CommandRunner.h"
#include "ovramac/cli/CommandServices.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

class CommandTarget;
class InstanceLock;

// The command line's side of the program: a verb, run through the instance or on the files, and the
// parts an instance (run by the program's entry) uses to take the lock and answer its socket.
struct Program {
    // Asks the running instance for the home's ~/.ovra, or else acts on the files through what
    // `services` builds, holding the instance lock meanwhile. The exit status.
    static int runVerb(AppCommand command, const std::string& home,
                       const std::function<CommandServices()>& services);

    // Takes `lock`, or gives what the running instance answered to `arguments` (or why neither
    // could be done).
    static std::optional<CommandOutcome> lockOrAnswer(InstanceLock& lock,
                                                      const std::vector<std::string>& arguments);
    // An instance's answer to the arguments a command line sent on its socket: no arguments bring
    // the panel forward, through `showPanel` where there is one; quit ends the event loop. A
    // launch ends once its terminal has answered, off the main thread; `target` is the caller's
    // until the task ends.
    static QCoro::Task<CommandOutcome> answer(std::vector<std::string> arguments, CommandTarget& target,
                                              std::function<void()> showPanel);
    // Says the outcome on standard output and error: its exit status.
    static int print(const CommandOutcome& outcome);
    // The folder the single-instance lock guards, from the same home the config and projects file use.
    static QString ovraFolder(const std::string& home);
};

} // namespace ovramac
