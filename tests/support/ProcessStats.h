#pragma once

#include "ProcessTable.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ovramac::testing {

// Figures of a running process, read from /proc.
struct ProcessStats {
    // Resident memory in KiB; -1 once the process is gone.
    static long residentKilobytes(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return -1;
    }

    // Open file descriptors; -1 once the process is gone.
    static long openDescriptors(pid_t pid) {
        std::error_code error;
        long count = 0;
        for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
             !error && it != end; it.increment(error))
            ++count;
        return error ? -1 : count;
    }

    // CPU seconds used by the process and the children it has waited for.
    static double cpuSeconds(pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!std::getline(file, stat)) return -1;
        // Fields after "(name) ": state is field 3; utime, stime, cutime, cstime are 14 to 17.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int number = 3; number <= 17 && rest >> field; ++number)
            if (number >= 14) ticks += std::stod(field);
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // The names of the children of `pid` that have exited and not been waited for.
    static std::vector<std::string> zombieChildrenOf(pid_t pid) {
        std::vector<std::string> names;
        for (const auto& p : processTable())
            if (p.parent == pid && p.state == 'Z') names.push_back(p.name);
        return names;
    }
};

} // namespace ovramac::testing
