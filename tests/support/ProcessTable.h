#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ovramac::testing {

// A process as /proc shows it.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    std::string name;
};

inline std::vector<ProcessInfo> processTable() {
    std::vector<ProcessInfo> table;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat)) continue;
        // pid (name) state ppid ...; the name may itself hold spaces and parentheses.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        ProcessInfo info;
        info.pid = static_cast<pid_t>(std::stol(stat.substr(0, open)));
        info.name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        rest >> info.state >> info.parent;
        table.push_back(info);
    }
    return table;
}

// This process's children with the given name that have not exited yet.
inline std::vector<pid_t> liveChildrenNamed(const std::string& name) {
    std::vector<pid_t> pids;
    for (const auto& p : processTable())
        if (p.parent == ::getpid() && p.name == name && p.state != 'Z') pids.push_back(p.pid);
    return pids;
}

inline std::vector<pid_t> zombieChildren() {
    std::vector<pid_t> pids;
    for (const auto& p : processTable())
        if (p.parent == ::getpid() && p.state == 'Z') pids.push_back(p.pid);
    return pids;
}

// Polls until `condition` holds or the time is up; gives the last answer.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace ovramac::testing
