#pragma once

#include "ovramac/platform/AgentWindow.h"

namespace ovramac {

// What the phone is told of a followed agent without asking: that it ended, or that it has
// printed nothing for a while as it runs (most often: it waits for an answer).
struct AgentNotice {
    enum class Kind { finished, waiting };

    Kind kind;
    AgentWindow agent;

    bool operator==(const AgentNotice&) const = default;
};

} // namespace ovramac
