#include "ovramac/app/FileCommandTarget.h"

#include "ovramac/LocalAgentDetector.h"
#include "ovramac/ProjectList.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/CompanionServices.h"
#include "ovramac/app/SettingKeys.h"
#include "ovramac/platform/SettingsStore.h"
#include "ovramac/platform/TerminalMode.h"

#include <QUuid>
#include <algorithm>

namespace ovramac {
namespace {

const char* switchKey(const std::string& setting) {
    if (setting == "keep-awake") return SettingKeys::keepAwake;
    if (setting == "keep-awake-only-while-active") return SettingKeys::keepAwakeOnlyWhileActive;
    if (setting == "voice-launcher") return SettingKeys::remoteLauncherEnabled;
    return nullptr;
}

} // namespace

FileCommandTarget::FileCommandTarget(CompanionServices& services)
    : m_services(services), m_projectsPath(ProjectsFile::defaultPath(services.fileSystem)) {}

StatusReport FileCommandTarget::status() {
    StatusReport report;
    report.statusLine = "OvraMac is not running";
    report.activeTools = LocalAgentDetector::detectActiveTools(m_services.processListing);
    report.readyTools = TerminalLauncher::detectInstalledTools(m_services.fileSystem);
    report.projects = projects();
    report.projectsFileUndecodable = m_undecodableFileFound;
    report.keepAwake = m_services.settings.boolValue(SettingKeys::keepAwake).value_or(true);
    report.keepAwakeOnlyWhileActive =
        m_services.settings.boolValue(SettingKeys::keepAwakeOnlyWhileActive).value_or(true);
    report.voiceLauncher = m_services.settings.boolValue(SettingKeys::remoteLauncherEnabled).value_or(true);
    report.terminal = storedTerminal();
    return report;
}

std::vector<ApprovedProject> FileCommandTarget::projects() {
    auto loaded = ProjectsFile::load(m_projectsPath, m_services.fileSystem);
    m_undecodableFileFound = loaded.undecodableFileFound;
    return std::move(loaded.projects);
}

bool FileCommandTarget::saveProjects(const std::vector<ApprovedProject>& projects) {
    // An undecodable file is kept aside first, as the app does at its first save.
    return ProjectsFile::save(m_projectsPath, projects, m_services.fileSystem, m_undecodableFileFound);
}

bool FileCommandTarget::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    auto list = projects();
    auto added = ProjectList::newProject(
        list, path, tool, TerminalLauncher::detectInstalledTools(m_services.fileSystem),
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    if (!added) return false;
    list.push_back(std::move(*added));
    return saveProjects(list);
}

bool FileCommandTarget::removeProject(const ApprovedProject& project) {
    auto list = projects();
    std::erase_if(list, [&](const ApprovedProject& p) { return p.id == project.id; });
    return saveProjects(list);
}

bool FileCommandTarget::setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) {
    auto list = projects();
    for (auto& p : list)
        if (p.id == project.id) p.defaultTool = std::string(tool.id());
    return saveProjects(list);
}

bool FileCommandTarget::setSwitch(const std::string& setting, bool on) {
    const auto* key = switchKey(setting);
    if (!key) return false;
    m_services.settings.setBool(key, on);
    return m_services.settings.boolValue(key) == on;
}

bool FileCommandTarget::setTerminal(const std::string& mode) {
    m_services.settings.setString(SettingKeys::terminal, mode);
    return m_services.settings.stringValue(SettingKeys::terminal) == mode;
}

bool FileCommandTarget::launch(const LaunchRequest& request) {
    // Where the running app would open it: the stored choice travels with the launch.
    const auto where = terminalModeNamed(storedTerminal()).value_or(TerminalMode::automatic);
    LaunchPlatform platform{m_services.fileSystem, m_services.processes, m_services.terminal};
    return TerminalLauncher::launch(request, where, platform);
}

std::string FileCommandTarget::storedTerminal() const {
    return m_services.settings.stringValue(SettingKeys::terminal).value_or("auto");
}

} // namespace ovramac
