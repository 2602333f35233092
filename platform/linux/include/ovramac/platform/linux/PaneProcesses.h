#pragma once

#include "ovramac/platform/AgentProcess.h"
#include "ovramac/platform/PaneSigns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

// What /proc tells of a followed pane's processes, without asking tmux: which one is the agent the
// launch started, whether it has the pane's terminal, and whether the pane's shell still runs a
// command. Only this user's own processes are looked at.
class PaneProcesses {
public:
    // The environment variable a followed launch gives its agent, and nothing before it.
    static constexpr std::string_view tokenVariable = "OVRAMAC_LAUNCH";

    explicit PaneProcesses(std::string procRoot = "/proc");

    struct Pane {
        std::int64_t pid = 0;
        std::string tty;
        bool dead = false;
    };

    // The agent of the launch with `token` in `pane`. Once `known` is found, only that process
    // (by pid and start time) is the agent. Otherwise the first process of the pane's tree that was
    // started with the token in its environment is; none while the pane's shell still holds the
    // token in its command line is a launch starting, and none after is a shell that was replaced.
    AgentProcess agentOf(const Pane& pane, std::string_view token, const AgentProcess* known) const;
    // Nothing where it cannot tell.
    std::optional<PaneSigns> signs(std::int64_t panePid, const std::string& paneTty) const;

private:
    struct Stat {
        std::int64_t parent = 0;
        std::int64_t pgrp = 0;
        std::int64_t ttyNumber = 0;
        std::int64_t foregroundGroup = 0;
        std::uint64_t startTime = 0;
    };

    std::string processFolder(std::int64_t pid) const;
    // Nothing for a process that is gone or not this user's.
    std::optional<Stat> stat(std::int64_t pid) const;
    bool startedWith(std::int64_t pid, std::string_view entry) const;
    // The file the process runs, empty where it cannot be told.
    std::string programOf(std::int64_t pid) const;
    std::optional<std::string> readOwn(const std::string& path, std::size_t limit) const;
    AgentProcess described(std::int64_t pid, const Stat& stat, const Pane& pane) const;

    std::string m_procRoot;
};

} // namespace ovramac
