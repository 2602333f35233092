#include "ovramac/cli/FileCommandTarget.h"

#include "ovramac/LocalAgentDetector.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/ServerConfig.h"

#include <QCoroTask>

namespace ovramac {

FileCommandTarget::FileCommandTarget(CommandServices services)
    : m_services(std::move(services)), m_projects(m_services.fileSystem),
      m_settings(m_services.settings, m_services.loginItem),
      m_launcher(m_projects, m_settings,
                 LaunchPlatform{m_services.fileSystem,
                                m_services.processes,
                                m_services.terminal,
                                m_services.toolFallbacks,
                                {},
                                m_services.commandLookup},
                 m_follower, m_services.agentWindows) {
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

QCoro::Task<LaunchOutcome> FileCommandTarget::launch(const LaunchRequest& request) {
    // The login shell's PATH as the app last read it, asked for only now.
    if (m_services.shellSearchPath) m_launcher.setSearchPath(m_services.shellSearchPath());
    return m_launcher.launch(request);
}

bool FileCommandTarget::canFollowAgents() {
    return m_follower.isAvailable();
}

bool FileCommandTarget::isFollowing() {
    return m_follower.isFollowing();
}

QCoro::Task<std::vector<AgentReport>> FileCommandTarget::agents() {
    // The command line alone: it may wait for tmux.
    m_follower.relist();
    co_return m_follower.reports(projects());
}

QCoro::Task<AttachOutcome> FileCommandTarget::attach(const ApprovedProject& project) {
    return m_launcher.attach(project);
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
