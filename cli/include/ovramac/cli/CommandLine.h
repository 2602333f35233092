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
        std::string usage; // with an error: the usage of the verb it was for, or of them all
    };

    static Parsed parse(const std::vector<std::string>& arguments);
    // The arguments that parse back into `command`: how a command is passed to a running instance.
    static std::vector<std::string> arguments(const AppCommand& command);
    // Every verb's usage, or one verb's ("status", "projects add"; "projects" for its four).
    static std::string usage(const std::string& topic = {});
    // "ovramac 1.2.3" and a newline.
    static std::string version();
};

} // namespace ovramac
