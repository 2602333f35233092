#pragma once

#include "ovramac/platform/AgentWindow.h"

#include <string>
#include <string_view>

namespace ovramac {

// One followed agent as the lists show it: its window, its project's name and what it shows last.
struct AgentReport {
    AgentWindow agent;
    std::string projectName;
    // Empty once the agent has finished.
    std::string lastLine;
    // Its one state as every list says it: from its own word where it speaks, else its pane's.
    std::string state = {};
    // It tells the app itself what it does (hooks, notify, an event stream).
    bool speaks = false;

    bool operator==(const AgentReport&) const = default;

    // The agent's state in the words every list uses: "starting", "running", "finished" or
    // "didn't start".
    static std::string_view stateWords(const AgentWindow& agent) {
        switch (agent.phase) {
        case AgentWindow::Phase::starting:
            return "starting";
        case AgentWindow::Phase::running:
            return "running";
        case AgentWindow::Phase::finished:
            break;
        case AgentWindow::Phase::notStarted:
            return "didn\u2019t start";
        }
        return "finished";
    }
};

} // namespace ovramac
