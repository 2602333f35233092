/*
 * Carries out commands directly on the stored projects and settings when the app is not running.
 * The project store is opened once, at construction, and the project commands go through it.
 * Settings are read from the settings store at each call, with a fallback where nothing is stored,
 * and a launch starts from this process.
 */
#include "ovramac/app/FileCommandTarget.h"

#include "ovramac/LocalAgentDetector.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/app/CompanionServices.h"
#include "ovramac/app/SettingKeys.h"
#include "ovramac/platform/SettingsStore.h"
#include "ovramac/platform/TerminalMode.h"

namespace ovramac {
namespace {

// Maps command-line names to stored keys, which can differ: "voice-launcher" is stored as
// "remoteLauncherEnabled". Null for an unknown name, which setSwitch() turns into an error before
// anything is written.
const char* switchKey(const std::string& setting) {
    if (setting == "keep-awake") return SettingKeys::keepAwake;
    if (setting == "keep-awake-only-while-active") return SettingKeys::keepAwakeOnlyWhileActive;
    if (setting == "voice-launcher") return SettingKeys::remoteLauncherEnabled;
    return nullptr;
}

} // namespace

FileCommandTarget::FileCommandTarget(CompanionServices& services)
    : m_services(services), m_projects(services.fileSystem) {
    m_projects.open(false);
}

StatusReport FileCommandTarget::status() {
    // The connection, the phone and the last launch belong to a running app, so those fields keep
    // the report's own defaults.
    StatusReport report;
    report.statusLine = "OvraMac is not running";
    report.activeTools = LocalAgentDetector::detectActiveTools(m_services.processListing);
    // As the running app finds them: the login shell's PATH counts too.
    report.readyTools =
        TerminalLauncher::detectInstalledTools(m_services.fileSystem, m_services.shellSearchPath);
    report.projects = projects();
    report.projectsFileUndecodable = m_projects.undecodable();
    // A switch that was never stored counts as on, which agrees with the defaults in the settings
    // table.
    report.keepAwake = m_services.settings.boolValue(SettingKeys::keepAwake).value_or(true);
    report.keepAwakeOnlyWhileActive =
        m_services.settings.boolValue(SettingKeys::keepAwakeOnlyWhileActive).value_or(true);
    report.voiceLauncher = m_services.settings.boolValue(SettingKeys::remoteLauncherEnabled).value_or(true);
    report.terminal = storedTerminal();
    return report;
}

std::vector<ApprovedProject> FileCommandTarget::projects() {
    return m_projects.projects();
}

// The tools are detected afresh for each add, with the same folders status() uses.
ProjectChange FileCommandTarget::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    return m_projects.add(
        path, tool,
        TerminalLauncher::detectInstalledTools(m_services.fileSystem, m_services.shellSearchPath));
}

ProjectChange FileCommandTarget::removeProject(const ApprovedProject& project) {
    return m_projects.remove(project.id);
}

ProjectChange FileCommandTarget::setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) {
    return m_projects.setDefaultTool(project.id, tool);
}

WriteResult FileCommandTarget::setSwitch(const std::string& setting, bool on) {
    const auto* key = switchKey(setting);
    if (!key) return {false, "no such setting"};
    return m_services.settings.setBool(key, on);
}

WriteResult FileCommandTarget::setTerminal(const std::string& mode) {
    return m_services.settings.setString(SettingKeys::terminal, mode);
}

// A stored mode that terminalModeNamed() does not know opens as automatic rather than failing the
// launch.
bool FileCommandTarget::launch(const LaunchRequest& request) {
    // Where the running app would open it: the stored choice travels with the launch.
    const auto where = terminalModeNamed(storedTerminal()).value_or(TerminalMode::automatic);
    LaunchPlatform platform{m_services.fileSystem, m_services.processes, m_services.terminal};
    return TerminalLauncher::launch(request, where, platform);
}

// Gives the stored text unchecked, so the status shows an unknown mode as it stands; only launch()
// replaces it.
std::string FileCommandTarget::storedTerminal() const {
    return m_services.settings.stringValue(SettingKeys::terminal).value_or("auto");
}

} // namespace ovramac
