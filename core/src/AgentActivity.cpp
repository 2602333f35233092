/*
 * Turns a list of running agents into the distinct tools among them, for all agents or for those
 * working inside one folder. The result follows the order of SupportedAgentTool::allCases(), not
 * that of the agents, and names a tool once however many agents run it.
 */
#include "ovramac/AgentActivity.h"

#include <algorithm>

namespace ovramac {
namespace {

template <class Keep>
std::vector<SupportedAgentTool> toolsOf(const std::vector<AgentActivity::Agent>& agents, Keep keep) {
    std::vector<SupportedAgentTool> tools;
    for (const auto tool : SupportedAgentTool::allCases())
        if (std::any_of(agents.begin(), agents.end(),
                        [&](const AgentActivity::Agent& a) { return a.tool == tool && keep(a); }))
            tools.push_back(tool);
    return tools;
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

std::vector<SupportedAgentTool> AgentActivity::activeTools() const {
    return toolsOf(agents, [](const Agent&) { return true; });
}

std::vector<SupportedAgentTool> AgentActivity::toolsIn(std::string_view folder) const {
    return toolsOf(agents, [&](const Agent& a) { return isInside(a.workingDirectory, folder); });
}

bool AgentActivity::isInside(std::string_view path, std::string_view folder) {
    if (!path.starts_with('/') || !folder.starts_with('/')) return false;
    // The root folder is left empty here, so it holds every absolute path.
    folder = withoutTrailingSlashes(folder);
    path = withoutTrailingSlashes(path);
    // A bare prefix test is not enough: "/a/webapp" starts with "/a/web", but its byte at index 6
    // is "a", not "/", so the next line rejects it.
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

} // namespace ovramac
