#pragma once

#include <cstdint>
#include <optional>

namespace ovramac {

// What the system tells of a followed window's pane without asking tmux: enough to know whether
// anything a listing would show may have changed.
struct PaneSigns {
    // The pane's shell is gone: the window was closed.
    bool gone = false;
    // The pane's shell is running a command: the agent, while it runs.
    bool busy = false;
    // When the pane's terminal was last written to, seconds since the epoch, to within 8 seconds
    // (the kernel keeps no finer time for a terminal).
    std::optional<std::int64_t> writtenAt;

    bool operator==(const PaneSigns&) const = default;
};

} // namespace ovramac
