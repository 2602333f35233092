#pragma once

#include <cstdint>

namespace ovramac {

// The program a followed launch started in its pane, as the system tells it: the one process of
// the pane carrying the launch's token in the environment it was started with.
struct AgentProcess {
    enum class State {
        // The launch's shell still reads its start-up files: no agent yet.
        starting,
        running,
        // It ran and has ended, or its pane is gone.
        ended,
        // The launch's shell was replaced (a start-up file ran exec) before it started the agent.
        replaced,
    };

    State state = State::starting;
    std::int64_t pid = 0;
    // Clock ticks after boot: with the pid it names one process, whatever reuses the pid later.
    std::uint64_t startTime = 0;
    // Its process group has the pane's terminal and it reads that terminal: keys typed now reach it.
    bool inFront = false;

    bool operator==(const AgentProcess&) const = default;
};

} // namespace ovramac
