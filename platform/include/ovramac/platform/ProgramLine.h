#pragma once

#include <string>
#include <vector>

namespace ovramac {

// A program to start: its absolute path and its arguments (without the program name itself).
struct ProgramLine {
    std::string program;
    std::vector<std::string> arguments;

    bool operator==(const ProgramLine&) const = default;
};

} // namespace ovramac
