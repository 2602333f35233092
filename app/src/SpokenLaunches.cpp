/*
 * Gives a launched agent a way to report back: a token from the hub, a signal folder and the
 * settings that carry both. A launch is prepared, its folder written, and the outcome reported;
 * later listings of agent windows decide when it has ended. The map of known launches ties these
 * steps together, and every ending goes through the same cleanup of hub, folder and map entry.
 */
#include "ovramac/app/SpokenLaunches.h"

#include "ovramac/AgentSignalFolder.h"
#include "ovramac/app/AgentSignals.h"

#include <QHostAddress>
#include <QTcpServer>
#include <algorithm>
#include <map>

namespace ovramac {

SpokenLaunches::SpokenLaunches(AgentSignals& hub, FileSystem& fileSystem, std::string program)
    : m_hub(hub), m_fileSystem(fileSystem), m_program(std::move(program)) {}

// Listening on port 0 makes the system pick an unused port. The probe closes on return, leaving
// the number for the tool to bind; 0 means none was found.
int SpokenLaunches::freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

std::optional<TerminalLauncher::SpokenLaunch> SpokenLaunches::prepare(const LaunchRequest& request) {
    const auto tool = request.launchedTool();
    // OpenCode's one-shot form rejects every request itself and has no server to listen on.
    if (m_program.empty() || !TerminalLauncher::takesAnswers(request) ||
        !AgentSignalSettings::forTool(tool, {}))
        return std::nullopt;
    auto launch = TerminalLauncher::newToken();
    const auto port = tool == SupportedAgentTool::opencode ? freeLoopbackPort() : 0;
    // Checked before the hub issues a token, so giving up here leaves nothing to forget.
    if (tool == SupportedAgentTool::opencode && port == 0) return std::nullopt;
    auto token = m_hub.issue(launch, request.project.path, tool);
    if (token.empty()) return std::nullopt;
    const auto folder = AgentSignalFolder::pathFor(m_fileSystem, launch);
    auto settings = AgentSignalSettings::forTool(tool, {m_program, std::move(token), folder, port});
    // Has to come before the return, which moves the launch id away.
    m_launches.insert_or_assign(launch, Known{folder});
    return TerminalLauncher::SpokenLaunch{std::move(launch), std::move(*settings)};
}

bool SpokenLaunches::write(FileSystem& fileSystem, const TerminalLauncher::SpokenLaunch& spoken) {
    return !AgentSignalFolder::prepare(fileSystem, AgentSignalFolder::pathFor(fileSystem, spoken.launch),
                                       spoken.settings);
}

void SpokenLaunches::opened(const TerminalLauncher::SpokenLaunch& spoken, bool speaks) {
    if (!speaks) forget(spoken.launch);
}

void SpokenLaunches::listed(const std::vector<AgentWindow>& agents, bool following) {
    // Collected first, because forgetting erases from the map this loop is walking.
    std::vector<std::string> ended;
    for (auto& [launch, known] : m_launches) {
        const auto agent =
            std::ranges::find(agents, launch, [](const AgentWindow& a) { return a.labels.token; });
        // A launch missing from the list has ended only if an earlier listing showed it; until
        // then its window may still be on its way. When following stops, all are dropped.
        if (!following || (agent == agents.end() && known.listed)) {
            ended.push_back(launch);
        } else if (agent != agents.end()) {
            known.listed = true;
            if (agent->phase == AgentWindow::Phase::finished ||
                agent->phase == AgentWindow::Phase::notStarted)
                ended.push_back(launch);
        }
    }
    for (const auto& launch : ended)
        forget(launch);
}

void SpokenLaunches::forget(const std::string& launch) {
    m_hub.forget(launch);
    const auto known = m_launches.find(launch);
    if (known == m_launches.end()) return;
    // The folder path lives in the map entry, so the entry is erased last.
    AgentSignalFolder::remove(m_fileSystem, known->second.folder);
    m_launches.erase(known);
}

void SpokenLaunches::removeLeftOf(const std::vector<std::string>& launches) {
    // The ids come from a file: only one of the app's own names a folder of its own.
    const auto isId = [](const std::string& launch) {
        return launch.size() == 32 && std::ranges::all_of(launch, [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    };
    // Launches still known here keep their folders.
    for (const auto& launch : launches)
        if (isId(launch) && !m_launches.contains(launch))
            AgentSignalFolder::remove(m_fileSystem, AgentSignalFolder::pathFor(m_fileSystem, launch));
}

} // namespace ovramac
