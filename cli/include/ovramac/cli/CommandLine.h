#pragma once

#include "ovramac/cli/AppCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// The program's arguments (without the program name) read into a command, and back.
struct CommandLine {
    struct Parsed {
        std::optional<AppCommand> command;
        std::string error; // one line saying what is wrong, when there is no command
    };

    static Parsed parse(const std::vector<std::string>& arguments);
    // The arguments that parse back into `command`: how a command is passed to a running instance.
    static std::vector<std::string> arguments(const AppCommand& command);
    static std::string usage();
    // "ovramac 1.2.3" and a newline.
    static std::string version();
};

} // namespace ovramac
