/*
 * Carries out commands on the running app by passing them to its state object, so they take the
 * same path as the app's own actions, with their side effects and signals. It keeps no project
 * list or settings of its own, so each answer is the state at that moment.
 */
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
    // The hold actually in effect, which can be false while the keep-awake switch is on, for
    // instance when no agent or phone is active.
    report.keepAwakeHeld = m_state.sleepGuardActive();
    report.voiceLauncher = m_state.remoteLauncherEnabled();
    report.terminal = m_state.terminalMode().toStdString();
    // Stays unset until something has been launched.
    if (m_state.lastLaunched()) report.lastLaunched = m_state.lastLaunched()->toStdString();
    return report;
}

std::vector<ApprovedProject> LiveCommandTarget::projects() {
    return m_state.projects();
}

ProjectChange LiveCommandTarget::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    return m_state.addProject(path, tool);
}

ProjectChange LiveCommandTarget::removeProject(const ApprovedProject& project) {
    return m_state.removeProject(project);
}

ProjectChange LiveCommandTarget::setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) {
    return m_state.setDefaultTool(tool, project);
}

// Takes the same names as FileCommandTarget, but a stored write also acts at once:
// "voice-launcher" starts or stops the listen loop. An unknown name changes nothing.
WriteResult LiveCommandTarget::setSwitch(const std::string& setting, bool on) {
    if (setting == "keep-awake") return m_state.setKeepAwake(on);
    if (setting == "keep-awake-only-while-active") return m_state.setKeepAwakeOnlyWhileActive(on);
    if (setting == "voice-launcher") return m_state.setRemoteLauncherEnabled(on);
    return {false, "no such setting"};
}

WriteResult LiveCommandTarget::setTerminal(const std::string& mode) {
    // The running instance stores it and the next launch follows it.
    return m_state.setTerminalMode(QString::fromStdString(mode));
}

// Only success or failure goes back to the command; the sentence explaining a failure becomes a
// notice in the panel.
bool LiveCommandTarget::launch(const LaunchRequest& request) {
    return m_state.launch(request);
}

} // namespace ovramac
