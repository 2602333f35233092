#include "ovramac/app/LiveCommandTarget.h"

#include "ovramac/app/FileCommandTarget.h"
#include "ovramac/app/MacCompanionState.h"

namespace ovramac {

StatusReport LiveCommandTarget::status() {
    StatusReport report;
    report.running = true;
    report.statusLine = m_state.statusMessage().toStdString();
    report.serverConnected = m_state.serverConnected();
    report.phoneLive = m_state.phoneLive();
    report.activeTools = m_state.activeLocalTools();
    report.readyTools = m_state.installedTools();
    report.projects = m_state.projects();
    report.projectsFileUndecodable = m_state.projectsFileUndecodable();
    report.keepAwake = m_state.keepAwake();
    report.keepAwakeOnlyWhileActive = m_state.keepAwakeOnlyWhileActive();
    report.keepAwakeHeld = m_state.sleepGuardActive();
    report.voiceLauncher = m_state.remoteLauncherEnabled();
    report.terminal = m_state.terminalMode().toStdString();
    if (m_state.lastLaunched()) report.lastLaunched = m_state.lastLaunched()->toStdString();
    return report;
}

std::vector<ApprovedProject> LiveCommandTarget::projects() {
    return m_state.projects();
}

bool LiveCommandTarget::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    return m_state.addProject(path, tool);
}

bool LiveCommandTarget::removeProject(const ApprovedProject& project) {
    m_state.removeProject(project);
    return true;
}

bool LiveCommandTarget::setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) {
    m_state.setDefaultTool(tool, project);
    return true;
}

bool LiveCommandTarget::setSwitch(const std::string& setting, bool on) {
    if (setting == "keep-awake") {
        m_state.setKeepAwake(on);
    } else if (setting == "keep-awake-only-while-active") {
        m_state.setKeepAwakeOnlyWhileActive(on);
    } else if (setting == "voice-launcher") {
        m_state.setRemoteLauncherEnabled(on);
    } else {
        return false;
    }
    return true;
}

bool LiveCommandTarget::setTerminal(const std::string& mode) {
    // The running instance stores it and the next launch follows it.
    m_state.setTerminalMode(QString::fromStdString(mode));
    return true;
}

bool LiveCommandTarget::launch(const LaunchRequest& request) {
    return m_state.launch(request);
}

} // namespace ovramac
