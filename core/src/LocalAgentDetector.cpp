/*
 * Recognises running agents by the names of their executables. A plain text listing, one command
 * per line, yields only the tools; process records also yield each agent's working directory. Both
 * ways lower-case the names and match them with toolNamed(). A listing that fails or is not UTF-8
 * gives an empty result, which a caller cannot tell from no agents running.
 */
#include "ovramac/LocalAgentDetector.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/platform/ProcessListing.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ovramac {
namespace {

// The part after the last "/", a trailing "/" ignored.
std::string_view lastPathComponent(std::string_view path) {
    // "/opt/bin/" becomes "/opt/bin", while a lone "/" is kept whole.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// The tool whose executable a lower-cased listing line names, matched on the whole last component.
std::optional<SupportedAgentTool> toolNamed(std::string_view lowercasedLine) {
    const auto name = lastPathComponent(UnicodeText::trimmed(lowercasedLine));
    for (const auto tool : SupportedAgentTool::allCases()) {
        const auto binaries = tool.candidateBinaries();
        if (std::find(binaries.begin(), binaries.end(), name) != binaries.end()) return tool;
    }
    return std::nullopt;
}

} // namespace

std::vector<SupportedAgentTool> LocalAgentDetector::detectActiveTools(ProcessListing& processes) {
    const auto output = processes.commandNames();
    if (!output || !UnicodeText::isValidUtf8(*output)) return {};
    return parseActiveTools(*output);
}

std::vector<SupportedAgentTool> LocalAgentDetector::parseActiveTools(std::string_view processOutput) {
    const auto lower = UnicodeText::lowercased(processOutput);
    AgentActivity activity;
    std::string_view rest = lower;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0 and the
        // loop would read the same line forever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // The text holds no working directory, so it stays empty; the activity serves here only to
        // let activeTools() remove duplicates and set the order.
        if (const auto tool = toolNamed(line)) activity.agents.push_back({*tool, {}});
    }
    return activity.activeTools();
}

AgentActivity LocalAgentDetector::detectActivity(ProcessListing& processes) {
    // The filter lets the listing pass over other processes. activityOf() matches the names again,
    // as it needs to know which tool each one is.
    const auto listed = processes.processes(
        [](std::string_view name) { return toolNamed(UnicodeText::lowercased(name)).has_value(); });
    if (!listed) return {};
    return activityOf(*listed);
}

AgentActivity LocalAgentDetector::activityOf(const std::vector<ListedProcess>& processes) {
    // As with the text listing, one name that is not UTF-8 spoils the whole list.
    if (!std::all_of(processes.begin(), processes.end(),
                     [](const ListedProcess& p) { return UnicodeText::isValidUtf8(p.commandName); }))
        return {};
    AgentActivity activity;
    for (const auto& process : processes)
        if (const auto tool = toolNamed(UnicodeText::lowercased(process.commandName)))
            activity.agents.push_back({*tool, process.workingDirectory});
    return activity;
}

} // namespace ovramac
