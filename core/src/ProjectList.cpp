/*
 * Looks up approved projects and builds new entries from the lists it is given. Nothing is stored:
 * the caller adds a new project to its list and saves it.
 */
#include "ovramac/ProjectList.h"

#include "ovramac/UnicodeText.h"

#include <algorithm>

namespace ovramac {

bool ProjectList::isUsableText(std::string_view text) {
    // A zero byte is valid UTF-8, so it needs a test of its own; a C string would end at it.
    return text.find('\0') == std::string_view::npos && UnicodeText::isValidUtf8(text);
}

std::string ProjectList::unusablePathRefusal(std::string_view path) {
    return "The path of that folder isn\u2019t valid text, so it wasn\u2019t approved: " +
           UnicodeText::shownSafely(path);
}

ProjectList::Lookup ProjectList::find(const std::vector<ApprovedProject>& projects,
                                      const std::string& nameOrId) {
    // An id wins over a name with the same text. A name must fit exactly one project: with two
    // called "web", the lookup refuses to choose and asks for the id.
    const auto byId = std::find_if(projects.begin(), projects.end(),
                                   [&](const ApprovedProject& p) { return p.id == nameOrId; });
    if (byId != projects.end()) return {*byId, {}};
    const auto named = [&](const ApprovedProject& p) { return p.name == nameOrId; };
    const auto count = std::count_if(projects.begin(), projects.end(), named);
    if (count == 1) return {*std::find_if(projects.begin(), projects.end(), named), {}};
    if (count > 1) return {std::nullopt, "several projects are named '" + nameOrId + "': use the id"};
    return {std::nullopt, "no approved project is named '" + nameOrId + "'"};
}

std::optional<ApprovedProject> ProjectList::newProject(const std::vector<ApprovedProject>& projects,
                                                       const std::string& path,
                                                       std::optional<SupportedAgentTool> tool,
                                                       const std::vector<SupportedAgentTool>& installedTools,
                                                       std::string id) {
    if (path.empty() || std::any_of(projects.begin(), projects.end(),
                                    [&](const ApprovedProject& p) { return p.path == path; }))
        return std::nullopt;
    // A tool asked for comes first, then the first installed one, and claude when none is
    // installed.
    if (!tool) tool = installedTools.empty() ? SupportedAgentTool::claude : installedTools.front();
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // "/src/web/" gives the name "web", while the stored path keeps its slash. Without any slash,
    // npos + 1 wraps to 0 and the whole text is the name; for "/" the name comes out empty, so the
    // path stands in.
    auto name = trimmed.substr(trimmed.rfind('/') + 1);
    if (name.empty()) name = path;
    return ApprovedProject{std::move(id), std::move(name), path, std::string(tool->id())};
}

} // namespace ovramac
