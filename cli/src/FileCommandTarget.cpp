#include "ovramac/cli/FileCommandTarget.h"

#include "ovramac/LocalAgentDetector.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/ServerConfig.h"

namespace ovramac {

FileCommandTarget::FileCommandTarget(CommandServices services)
    : m_services(std::move(services)), m_projects(m_services.fileSystem),
      m_settings(m_services.settings, m_services.loginItem) {
    m_projects.open(false);
    m_settings.load();
}

StatusReport FileCommandTarget::status() {
    StatusReport report;
    report.statusLine = "OvraMac is not running";
    if (const auto saved = ServerConfig::read(m_services.fileSystem); saved.config)
        report.serverAddress = saved.config->url;
    report.activeTools = LocalAgentDetector::detectActiveTools(m_services.processListing);
    report.readyTools = installedTools();
    report.projects = projects();
    report.projectsFileUndecodable = m_projects.undecodable();
    report.settings = m_settings.values();
    // What a look at the files can tell; what a running app met is its own to say.
    report.notices = m_projects.notices();
    if (!m_settings.saveNotice().empty()) report.notices.push_back(m_settings.saveNotice());
    m_follower.relist();
    report.agents = StatusReport::reportsOf(m_follower.agents(), report.projects);
    return report;
}

std::vector<ApprovedProject> FileCommandTarget::projects() {
    return m_projects.projects();
}

ProjectChange FileCommandTarget::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    // The default tool is the first installed one only when none was asked for.
    return m_projects.add(path, tool, tool ? std::vector<SupportedAgentTool>{} : installedTools());
}

ProjectChange FileCommandTarget::removeProject(const ApprovedProject& project) {
    return m_projects.remove(project.id);
}

ProjectChange FileCommandTarget::setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) {
    return m_projects.setDefaultTool(project.id, tool);
}

WriteResult FileCommandTarget::set(Setting setting, const std::string& value) {
    return m_settings.set(setting, value);
}

LaunchOutcome FileCommandTarget::launch(const LaunchRequest& request) {
    // Where the running app would open it: the stored choice travels with the launch, and the tool
    // is looked for as the app looks for it.
    LaunchPlatform platform{m_services.fileSystem,
                            m_services.processes,
                            m_services.terminal,
                            m_services.toolFallbacks,
                            m_services.shellSearchPath ? m_services.shellSearchPath()
                                                       : std::vector<std::string>{},
                            m_services.commandLookup};
    std::optional<std::int64_t> followedFrom;
    if (m_follower.isFollowing()) followedFrom = m_follower.now();
    auto outcome = TerminalLauncher::launch(request, m_settings.terminal(), platform, followedFrom);
    // Not kept, the agent runs unfollowed: nothing is ever typed into a pane this file does not name.
    if (outcome.followed) m_follower.keep(*outcome.followed);
    return outcome;
}

bool FileCommandTarget::canFollowAgents() {
    return m_follower.isAvailable();
}

bool FileCommandTarget::isFollowing() {
    return m_follower.isFollowing();
}

std::vector<AgentReport> FileCommandTarget::agents() {
    m_follower.relist();
    return m_follower.reports(projects());
}

AttachOutcome FileCommandTarget::attach(const ApprovedProject& project) {
    m_follower.relist();
    return m_follower.openAttached(project, m_services.terminal, m_services.processes);
}

std::variant<ProgramLine, std::string> FileCommandTarget::attachLine(const ApprovedProject& project) {
    if (!m_follower.isFollowing()) return std::string(AgentFollower::offHere);
    m_follower.relist();
    if (auto line = m_follower.attachLine(project.path)) return *line;
    return AgentFollower::nothingRunning(project.name);
}

std::vector<SupportedAgentTool> FileCommandTarget::installedTools() const {
    const auto searchPath =
        m_services.shellSearchPath ? m_services.shellSearchPath() : std::vector<std::string>{};
    return TerminalLauncher::detectInstalledTools(m_services.fileSystem, m_services.toolFallbacks,
                                                  searchPath);
}

} // namespace ovramac
