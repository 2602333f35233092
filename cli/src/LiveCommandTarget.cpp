#include "ovramac/cli/LiveCommandTarget.h"

#include "ovramac/app/Companion.h"

#include <QCoroFuture>
#include <QPromise>
#include <memory>

namespace ovramac {

StatusReport LiveCommandTarget::status() {
    StatusReport report;
    report.running = true;
    report.statusLine = m_state.statusMessage().toStdString();
    if (!m_state.statusDetail().isEmpty()) report.statusDetail = m_state.statusDetail().toStdString();
    if (const auto address = m_state.savedServerAddress(); !address.isEmpty())
        report.serverAddress = address.toStdString();
    report.serverConnected = m_state.serverConnected();
    report.phoneLive = m_state.phoneLive();
    report.activeTools = m_state.activeLocalTools();
    report.readyTools = m_state.installedTools();
    report.projects = m_state.projects();
    report.projectsFileUndecodable = m_state.projectsFileUndecodable();
    m_state.reloadStartAtLogin();
    report.settings = m_state.settings().values();
    report.keepAwakeHeld = m_state.sleepGuardActive();
    report.keepAwakeUnavailable = m_state.sleepGuardUnavailable();
    if (m_state.lastLaunched()) report.lastLaunched = m_state.lastLaunched()->toStdString();
    for (const auto& notice : m_state.notices())
        report.notices.push_back(notice.toStdString());
    // As the instance last listed them: a status asks no tmux.
    report.agents = StatusReport::reportsOf(m_state.followedAgents(), report.projects);
    return report;
}

std::vector<ApprovedProject> LiveCommandTarget::projects() {
    return m_state.projects();
}

ProjectChange LiveCommandTarget::addProject(const std::string& path, std::optional<SupportedAgentTool> tool) {
    // A missing tool is passed on as missing; unlike FileCommandTarget, no list of installed tools
    // goes with it.
    return m_state.addProject(path, tool);
}

ProjectChange LiveCommandTarget::removeProject(const ApprovedProject& project) {
    return m_state.removeProject(project);
}

ProjectChange LiveCommandTarget::setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) {
    // The state takes the tool first, the reverse of this method's order.
    return m_state.setDefaultTool(tool, project);
}

WriteResult LiveCommandTarget::set(Setting setting, const std::string& value) {
    // Through the state, so that the panel, the loop and the keep-awake decision follow at once.
    return m_state.set(setting, value);
}

QCoro::Task<LaunchOutcome> LiveCommandTarget::launch(const LaunchRequest& request) {
    return m_state.launch(request);
}

bool LiveCommandTarget::canFollowAgents() {
    return m_state.followingAvailable();
}

bool LiveCommandTarget::isFollowing() {
    return m_state.follower().isFollowing();
}

QCoro::Task<std::vector<AgentReport>> LiveCommandTarget::agents() {
    auto reports = m_state.follower().reportsRead(m_state.projects());
    co_return co_await std::move(reports);
}

QCoro::Task<AttachOutcome> LiveCommandTarget::attach(const ApprovedProject& project) {
    return m_state.attachAgent(project);
}

QCoro::Task<std::string> LiveCommandTarget::hook(HookMessage message) {
    const auto tool = SupportedAgentTool::fromRawValue(message.tool);
    if (!tool) co_return std::string();
    // The hub answers once, at once or when the request is answered; the socket waits meanwhile.
    auto promise = std::make_shared<QPromise<std::string>>();
    auto reply = promise->future();
    promise->start();
    m_state.agentSignals().takeHook(message.token, *tool, message.event, message.payload,
                                    [promise](std::string output) {
                                        promise->addResult(std::move(output));
                                        promise->finish();
                                    });
    co_await reply;
    co_return reply.resultCount() > 0 ? reply.result() : std::string();
}

} // namespace ovramac
