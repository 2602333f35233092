#pragma once

#include "ovramac/cli/AppCommand.h"
#include "ovramac/cli/StatusReport.h"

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
// then acts. A rejected command changes nothing and says why in one line.
struct CommandRunner {
    static CommandOutcome run(const AppCommand& command, CommandTarget& target);
    static std::string statusText(const StatusReport& report);
    static std::string statusJson(const StatusReport& report);
};

} // namespace ovramac
