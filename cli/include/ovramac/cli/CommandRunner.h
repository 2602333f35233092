#pragma once

#include "ovramac/cli/AppCommand.h"
#include "ovramac/cli/StatusReport.h"

#include <QCoroTask>
#include <string>

namespace ovramac {

class CommandTarget;

// What a command printed and how it ended.
struct CommandOutcome {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// Runs a command-line verb: checks its arguments against the target's projects and the disk,
// then acts. A rejected command changes nothing and says why in one line. A launch or an attach
// ends once its terminal has answered, which happens off the main thread; `target` is the
// caller's until the task ends.
struct CommandRunner {
    static QCoro::Task<CommandOutcome> run(AppCommand command, CommandTarget& target);
    static std::string statusText(const StatusReport& report);
    static std::string statusJson(const StatusReport& report);
};

} // namespace ovramac
