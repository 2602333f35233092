#pragma once

#include "ovramac/platform/AgentLabels.h"

#include <cstdint>
#include <string>

namespace ovramac {

// A launch the phone follows, as it was opened: only the panes kept this way are ever followed,
// whatever labels a window carries.
struct FollowedLaunch {
    AgentLabels labels;
    std::string windowId;
    std::string paneId;
    // The pane's first process: with the pane id it names the pane, which tmux may number again
    // once its server restarts.
    std::int64_t panePid = 0;
    // The launch's form reads the terminal: one started with its task to run and end does not.
    bool takesAnswers = true;

    bool operator==(const FollowedLaunch&) const = default;
};

} // namespace ovramac
