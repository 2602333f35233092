// Prints what a followed launch of a tool adds for the agent's own signals, and the tool's resume
// form, as JSON, so the real agents stage starts each real program with exactly those.
// Usage: signal_settings TOOL PROGRAM TOKEN FOLDER PORT

#include "ovramac/AgentSignalSettings.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace ovramac;
    if (argc != 6) return 2;
    const auto tool = SupportedAgentTool::fromRawValue(argv[1]);
    if (!tool) return 2;
    const auto settings = AgentSignalSettings::forTool(
        *tool, {.program = argv[2], .token = argv[3], .folder = argv[4], .openCodePort = std::stoi(argv[5])});
    if (!settings) return 1;
    nlohmann::json out{
        {"arguments", settings->arguments},
        {"environment", nlohmann::json::object()},
        {"resume", std::vector<std::string>(tool->resumeArguments().begin(), tool->resumeArguments().end())}};
    for (const auto& [name, value] : settings->environment)
        out["environment"][name] = value;
    if (settings->file) out["file"] = {{"path", settings->file->path}, {"content", settings->file->content}};
    std::puts(out.dump().c_str());
    return 0;
}
