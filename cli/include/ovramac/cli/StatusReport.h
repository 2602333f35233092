#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AgentReport.h"
#include "ovramac/app/AppSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// What the panel shows, as data: from the running instance, or from the files when none runs.
struct StatusReport {
    bool running = false;
    std::string statusLine;
    // Why the server is out of reach or not passing things on; only a running instance knows.
    std::optional<std::string> statusDetail;
    // The server's address from the config file; never its key. None without a usable file.
    std::optional<std::string> serverAddress;
    bool serverConnected = false;
    bool phoneLive = false;
    std::vector<SupportedAgentTool> activeTools;
    std::vector<SupportedAgentTool> readyTools;
    std::vector<ApprovedProject> projects;
    // The file could not be decoded: the list is the last good one, and the file goes aside at the next save.
    bool projectsFileUndecodable = false;
    // Every setting of the table, in its order.
    std::vector<SettingValue> settings;
    bool keepAwakeHeld = false;
    // Keeping awake is wanted and nothing on this system can do it.
    bool keepAwakeUnavailable = false;
    std::optional<std::string> lastLaunched;
    // The panel's notices, one sentence each: what failed and is not yet put right.
    std::vector<std::string> notices;
    // The agents the phone follows, newest first, without what their windows show.
    std::vector<AgentReport> agents;

    static std::vector<AgentReport> reportsOf(const std::vector<AgentWindow>& agents,
                                              const std::vector<ApprovedProject>& projects) {
        std::vector<AgentReport> reports;
        for (const auto& agent : agents)
            reports.push_back({agent, AgentFollower::projectNameOf(agent, projects), {}});
        return reports;
    }
};

} // namespace ovramac
