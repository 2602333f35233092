#pragma once

#include <string>

namespace ovramac {

// One running process as a process listing shows it.
struct ListedProcess {
    // The command name, shown as in `ProcessListing::commandNames`.
    std::string commandName;
    // Absolute; empty where it was not asked for or the system does not say.
    std::string workingDirectory;

    bool operator==(const ListedProcess&) const = default;
};

} // namespace ovramac
