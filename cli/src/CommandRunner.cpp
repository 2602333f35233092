#include "ovramac/cli/CommandRunner.h"

#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/ProjectList.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/KeepAwakePolicy.h"
#include "ovramac/app/Launcher.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/cli/CommandTarget.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

using Verb = AppCommand::Verb;

CommandOutcome failed(std::string line) {
    return {1, {}, "ovramac: " + line + "\n"};
}

std::string toolNames(const std::vector<SupportedAgentTool>& tools) {
    if (tools.empty()) return "none";
    std::string names;
    for (const auto tool : tools)
        names += (names.empty() ? "" : ", ") + std::string(tool.displayName());
    return names;
}

std::string toolName(const std::string& id) {
    const auto tool = SupportedAgentTool::fromRawValue(id);
    return tool ? std::string(tool->displayName()) : id;
}

nlohmann::json toolIds(const std::vector<SupportedAgentTool>& tools) {
    // Started as an array because a default JSON value is null: with no tools the member is then
    // [] and not null.
    auto ids = nlohmann::json::array();
    for (const auto tool : tools)
        ids.push_back(std::string(tool.id()));
    return ids;
}

nlohmann::json projectsJson(const std::vector<ApprovedProject>& projects) {
    auto list = nlohmann::json::array();
    for (const auto& project : projects)
        list.push_back(ProjectsFile::element<nlohmann::json>(project));
    return list;
}

// Names and paths may hold anything; a JSON dump of bytes that are not UTF-8 would throw.
std::string dumped(const nlohmann::json& document) {
    // Invalid bytes come out as U+FFFD. The `false` leaves valid non-ASCII text as it is instead
    // of turning it into escapes.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string projectsText(const std::vector<ApprovedProject>& projects) {
    std::string text;
    for (const auto& p : projects)
        text += p.id + "\t" + p.name + "\t" + p.defaultTool + "\t" + p.path + "\n";
    return text;
}

// What the command line says of a project edit that did not reach the file. `stillApproved`:
// the project a removal left approved.
std::optional<CommandOutcome> unsaved(const ProjectChange& change, const std::string& stillApproved = {}) {
    // A refusal already carries its full sentence, while a failed save gets the store's wording
    // around its cause. Other kinds give nothing, `unchanged` among them, so a caller that minds
    // that case has to test it itself, as addProject does.
    if (change.kind == ProjectChange::Kind::refused) return failed(change.error);
    if (change.kind != ProjectChange::Kind::notSaved) return std::nullopt;
    auto outcome = failed(ProjectStore::notSavedLine(change.error));
    if (!stillApproved.empty())
        outcome.err += "ovramac: " + ProjectStore::stillApprovedLine(stillApproved) + "\n";
    return outcome;
}

CommandOutcome addProject(const AppCommand& command, CommandTarget& target) {
    // Checked before anything reads the path: Qt would read stray bytes as U+FFFD, and the system
    // would read a path with a NUL only up to it, each naming another folder.
    if (!ProjectList::isUsableText(command.project))
        return failed(ProjectList::unusablePathRefusal(command.project));
    const QFileInfo folder(QString::fromStdString(command.project));
    if (!folder.isAbsolute()) return failed("the folder must be an absolute path: " + command.project);
    if (!folder.isDir()) return failed("no such folder: " + command.project);
    const auto projects = target.projects();
    for (const auto& p : projects)
        if (p.path == command.project)
            return failed(ProjectStore::approvedAlreadyLine(command.project, p.name));
    const auto change = target.addProject(command.project, SupportedAgentTool::fromRawValue(command.tool));
    if (auto refused = unsaved(change)) return *refused;
    // Approved meanwhile, by the panel or another program.
    if (change.kind == ProjectChange::Kind::unchanged)
        return failed(ProjectStore::approvedAlreadyLine(command.project));
    return {0, "Approved " + command.project + "\n", {}};
}

CommandOutcome set(const AppCommand& command, CommandTarget& target) {
    const auto* row = AppSettings::named(command.setting);
    if (!row || !row->parse(command.value)) return failed("no such setting: " + command.setting);
    if (row->setting == Setting::followAgents && command.value == "on" && !target.canFollowAgents())
        return failed(std::string(Launcher::followNeedsTmux));
    const auto stored = target.set(row->setting, command.value);
    if (!stored) return failed(AppSettings::notSavedLine(stored.error));
    return {0, command.setting + " is " + command.value + "\n", {}};
}

const std::string& valueOf(const StatusReport& report, Setting setting) {
    // Returning a reference needs something that outlives the call, so a setting missing from the
    // report yields this static empty text. Otherwise the reference points into `report` and is
    // good only as long as that lives.
    static const std::string none;
    for (const auto& [which, value] : report.settings)
        if (which == setting) return value;
    return none;
}

// Whether the instance keeps the computer awake now, and why not when nothing can.
std::string holdingText(const StatusReport& report) {
    // Only a running instance can hold the computer awake, so otherwise nothing is added. A hold
    // is tested first, so the words for an unavailable keep-awake appear only while nothing is
    // held.
    if (!report.running) return {};
    if (report.keepAwakeHeld) return ", holding";
    if (report.keepAwakeUnavailable)
        return std::string(", not holding (") + KeepAwakePolicy::unavailableWords + ")";
    return ", not holding";
}

// What the agent said itself, where it speaks, or what its pane shows.
std::string agentState(const AgentReport& report) {
    return report.state.empty() ? std::string(AgentReport::stateWords(report.agent)) : report.state;
}

std::string agentsText(const std::vector<AgentReport>& reports) {
    std::string text;
    for (const auto& report : reports)
        text += report.projectName + "\t" + toolName(report.agent.labels.tool) + "\t" + agentState(report) +
                "\t" + report.lastLine + "\n";
    return text;
}

// "web (Claude Code) running", one line per agent under the status's "Agents:".
std::string agentLines(const std::vector<AgentReport>& reports) {
    std::string text;
    for (const auto& report : reports)
        text += "  " + report.projectName + " (" + toolName(report.agent.labels.tool) + ") " +
                agentState(report) + "\n";
    return text;
}

// Nothing to list still says why: none is followed, or following is off.
std::string noAgentsText(bool following) {
    return following ? "No followed agents.\n"
                     : "Following agents is off; turn it on with: ovramac set follow on\n";
}

nlohmann::json agentJson(const AgentReport& report) {
    return {{"project", report.projectName},
            {"path", report.agent.labels.projectPath},
            {"tool", report.agent.labels.tool},
            {"state", agentState(report)},
            {"speaks", report.speaks},
            {"startedAt", report.agent.labels.startedAt},
            {"finishedAt",
             report.agent.finishedAt ? nlohmann::json(*report.agent.finishedAt) : nlohmann::json()}};
}

std::string agentsJson(const std::vector<AgentReport>& reports) {
    auto list = nlohmann::json::array();
    for (const auto& report : reports) {
        auto agent = agentJson(report);
        agent["lastLine"] = report.lastLine;
        list.push_back(std::move(agent));
    }
    return dumped(list);
}

} // namespace

std::string CommandRunner::statusText(const StatusReport& report) {
    std::string text;
    text += "OvraMac: " + std::string(report.running ? "running" : "not running") + "\n";
    // Without an instance, the status line would only say again that none runs.
    if (report.running) text += "Status: " + report.statusLine + "\n";
    if (report.statusDetail) text += "Detail: " + *report.statusDetail + "\n";
    text += "Server: " + report.serverAddress.value_or("none; set one with: ovramac connect URL") + "\n";
    text +=
        "iPhone: " + std::string(!report.serverConnected ? "unknown" : (report.phoneLive ? "live" : "idle")) +
        "\n";
    text += "Active tools: " + toolNames(report.activeTools) + "\n";
    text += "Ready tools: " + toolNames(report.readyTools) + "\n";
    for (const auto& [setting, value] : report.settings) {
        const auto& row = AppSettings::row(setting);
        // "Only while active" is said on the keep-awake line, with whether it holds now.
        if (row.statusLabel.empty()) continue;
        text += std::string(row.statusLabel) + ": " + value;
        if (setting == Setting::keepAwake)
            text +=
                (valueOf(report, Setting::keepAwakeOnlyWhileActive) == "on" ? " (only while active)" : "") +
                holdingText(report);
        text += "\n";
    }
    if (report.lastLaunched) text += "Last: " + *report.lastLaunched + "\n";
    if (report.projectsFileUndecodable)
        text += "Projects file: cannot be read; kept aside at the next change\n";
    text += "Projects:" + std::string(report.projects.empty() ? " none" : "") + "\n";
    for (const auto& p : report.projects)
        text += "  " + p.name + " (" + toolName(p.defaultTool) + ") " + p.path + "\n";
    text += "Agents:" + std::string(report.agents.empty() ? " none" : "") + "\n" + agentLines(report.agents);
    for (const auto& notice : report.notices)
        text += "Notice: " + notice + "\n";
    return text;
}

std::string CommandRunner::statusJson(const StatusReport& report) {
    nlohmann::json document{{"running", report.running},
                            {"status", report.statusLine},
                            {"serverConnected", report.serverConnected},
                            {"phoneLive", report.phoneLive},
                            {"activeTools", toolIds(report.activeTools)},
                            {"readyTools", toolIds(report.readyTools)},
                            {"keepAwakeHeld", report.keepAwakeHeld},
                            {"keepAwakeUnavailable", report.keepAwakeUnavailable},
                            {"projects", projectsJson(report.projects)},
                            {"projectsFileUndecodable", report.projectsFileUndecodable}};
    // A switch as true or false, any other setting as its value.
    for (const auto& [setting, value] : report.settings) {
        const auto& row = AppSettings::row(setting);
        document[std::string(row.statusMember)] =
            row.isSwitch() ? nlohmann::json(value == "on") : nlohmann::json(value);
    }
    document["statusDetail"] = report.statusDetail ? nlohmann::json(*report.statusDetail) : nlohmann::json();
    document["lastLaunched"] = report.lastLaunched ? nlohmann::json(*report.lastLaunched) : nlohmann::json();
    document["notices"] = report.notices;
    document["server"] = report.serverAddress ? nlohmann::json(*report.serverAddress) : nlohmann::json();
    auto agents = nlohmann::json::array();
    for (const auto& agent : report.agents)
        agents.push_back(agentJson(agent));
    document["agents"] = agents;
    return dumped(document);
}

QCoro::Task<CommandOutcome> CommandRunner::run(AppCommand command, CommandTarget& target) {
    switch (command.verb) {
    case Verb::status: {
        const auto report = target.status();
        co_return CommandOutcome{0, command.json ? statusJson(report) : statusText(report), {}};
    }
    case Verb::listProjects: {
        const auto projects = target.projects();
        co_return CommandOutcome{
            0, command.json ? dumped(projectsJson(projects)) : projectsText(projects), {}};
    }
    case Verb::addProject:
        co_return addProject(command, target);
    case Verb::removeProject: {
        const auto found = ProjectList::find(target.projects(), command.project);
        if (!found.project) co_return failed(found.error);
        if (auto refused = unsaved(target.removeProject(*found.project), found.project->name))
            co_return *refused;
        co_return CommandOutcome{0, "Removed " + found.project->name + "\n", {}};
    }
    case Verb::setDefaultTool: {
        const auto found = ProjectList::find(target.projects(), command.project);
        if (!found.project) co_return failed(found.error);
        const auto tool = SupportedAgentTool::fromRawValue(command.tool);
        if (!tool) co_return failed("unknown tool '" + command.tool + "'");
        if (auto refused = unsaved(target.setDefaultTool(*found.project, *tool))) co_return *refused;
        co_return CommandOutcome{
            0, found.project->name + " now starts " + std::string(tool->displayName()) + "\n", {}};
    }
    case Verb::set:
        co_return set(command, target);
    case Verb::launch: {
        const auto found = ProjectList::find(target.projects(), command.project);
        if (!found.project) co_return failed(found.error);
        std::optional<std::string> tool;
        if (!command.tool.empty()) tool = command.tool;
        // Built before the co_await: g++ 12 miscompiles temporaries inside one.
        const auto request = LaunchRequest::forProject(*found.project, std::move(tool), command.prompt);
        const auto outcome = co_await target.launch(request);
        if (!outcome) co_return failed(outcome.localSentence());
        co_return CommandOutcome{0, outcome.localSentence() + "\n", {}};
    }
    case Verb::agents: {
        const auto reports = co_await target.agents();
        if (command.json) co_return CommandOutcome{0, agentsJson(reports), {}};
        co_return CommandOutcome{
            0, reports.empty() ? noAgentsText(target.isFollowing()) : agentsText(reports), {}};
    }
    case Verb::attach: {
        const auto found = ProjectList::find(target.projects(), command.project);
        if (!found.project) co_return failed(found.error);
        const auto attached = co_await target.attach(*found.project);
        if (!attached) co_return failed(attached.sentence);
        co_return CommandOutcome{0, attached.sentence + "\n", {}};
    }
    case Verb::run:
    case Verb::help:
    case Verb::version:
    case Verb::quit:
    case Verb::connect:
        break;
    }
    co_return failed("not a command-line verb");
}

} // namespace ovramac
