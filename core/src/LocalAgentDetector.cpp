#include "ovramac/LocalAgentDetector.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/platform/ProcessListing.h"

#include <algorithm>
#include <set>
#include <string>

namespace ovramac {
namespace {

// The part after the last "/", a trailing "/" ignored.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

} // namespace

std::vector<SupportedAgentTool> LocalAgentDetector::detectActiveTools(ProcessListing& processes) {
    const auto output = processes.commandNames();
    if (!output || !UnicodeText::isValidUtf8(*output)) return {};
    return parseActiveTools(*output);
}

std::vector<SupportedAgentTool> LocalAgentDetector::parseActiveTools(std::string_view processOutput) {
    const auto lower = UnicodeText::lowercased(processOutput);
    std::set<std::string, std::less<>> names;
    std::string_view rest = lower;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty()) continue;
        names.emplace(lastPathComponent(UnicodeText::trimmed(line)));
    }

    std::vector<SupportedAgentTool> active;
    for (const auto tool : SupportedAgentTool::allCases()) {
        const auto binaries = tool.candidateBinaries();
        if (std::any_of(binaries.begin(), binaries.end(),
                        [&](std::string_view b) { return names.contains(b); }))
            active.push_back(tool);
    }
    return active;
}

} // namespace ovramac
