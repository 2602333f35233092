#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovramac {

// One pane as the multiplexer lists it. Every text in it came from the multiplexer: untrusted.
struct ListedPane {
    // The multiplexer's own ids ("%4", "@3"): typing and reading target the pane, attaching the
    // window.
    std::string paneId;
    std::string windowId;
    // The pane's first process (the launch's shell) and its terminal.
    std::int64_t panePid = 0;
    std::string paneTty;
    // Its program has ended and the pane stays, showing what was printed.
    bool dead = false;
    // When its program ended, seconds since the epoch, while dead.
    std::optional<std::int64_t> deadAt;
    // When the window last printed anything, seconds since the epoch.
    std::int64_t lastOutputAt = 0;
    // Its window sends each key to every pane (synchronize-panes).
    bool sharesKeys = false;

    bool operator==(const ListedPane&) const = default;
};

} // namespace ovramac
