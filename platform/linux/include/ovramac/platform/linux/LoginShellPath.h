#pragma once

#include "ovramac/platform/linux/LoginShellCommand.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The folders of PATH as the user's interactive login shell sets it up: where version managers
// and npm prefixes put agent tools.
struct LoginShellPath {
    // Asks the shell once. Empty when it does not answer within `bound`; what its start-up files
    // print around the answer is ignored.
    static std::vector<std::string> read(const LoginShellCommand& shell,
                                         std::chrono::milliseconds bound = std::chrono::seconds(2));
    // The folders from the shell's output: the PATH between the markers, split at ":", empty
    // entries left out. Empty without a complete answer.
    static std::vector<std::string> fromOutput(std::string_view output);
};

} // namespace ovramac
