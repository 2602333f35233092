#include "ovramac/app/Launcher.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/app/SpokenLaunches.h"
#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/TerminalProgram.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace ovramac {
namespace {

// How much of a prompt the recent list shows, in user-perceived characters.
constexpr std::size_t recentPromptLength = 80;

QString idOf(SupportedAgentTool tool) {
    return QString::fromUtf8(tool.id().data(), static_cast<qsizetype>(tool.id().size()));
}

struct Opened {
    LaunchOutcome outcome;
    // The agent was started with its signal settings.
    bool speaks = false;
};

// Started here, outside the coroutines: g++ 12 miscompiles a lambda's captures inside a co_await.
QFuture<Opened> opening(QThreadPool& worker, LaunchRequest request, TerminalMode where,
                        LaunchPlatform platform, std::optional<std::int64_t> followedFrom,
                        std::optional<TerminalLauncher::SpokenLaunch> spoken, FileSystem* files) {
    return QtConcurrent::run(&worker, [request = std::move(request), where, platform = std::move(platform),
                                       followedFrom, spoken = std::move(spoken), files]() mutable {
        // Without its folder the agent would be pointed at settings that are not there.
        if (spoken && !(files && SpokenLaunches::write(*files, *spoken))) spoken.reset();
        auto outcome = TerminalLauncher::launch(request, where, platform, followedFrom, spoken);
        const bool speaks = spoken && outcome.followed;
        return Opened{std::move(outcome), speaks};
    });
}

} // namespace

Launcher::Launcher(const ProjectStore& projects, const AppSettings& settings, LaunchPlatform platform,
                   AgentFollower& follower, AgentWindows& windows, QObject* parent)
    : QObject(parent), m_projects(projects), m_settings(settings), m_platform(std::move(platform)),
      m_follower(follower), m_windows(windows) {
    m_worker.setMaxThreadCount(1);
}

Launcher::~Launcher() {
    m_worker.waitForDone();
}

QCoro::Task<LaunchOutcome> Launcher::launch(LaunchRequest request, Origin origin) {
    const QPointer<Launcher> self(this);
    // Decided here, as the setting stands when the launch is asked for.
    std::optional<std::int64_t> followedFrom;
    if (m_follower.isFollowing()) followedFrom = m_follower.now();
    const auto where = m_settings.terminal();
    std::optional<TerminalLauncher::SpokenLaunch> spoken;
    if (followedFrom && m_spoken) spoken = m_spoken->prepare(request);
    auto pending = opening(m_worker, request, where, m_platform, followedFrom, spoken,
                           m_spoken ? &m_spoken->fileSystem() : nullptr);
    auto opened = co_await pending;
    auto outcome = std::move(opened.outcome);
    if (!self) co_return outcome;
    if (spoken) m_spoken->opened(*spoken, opened.speaks);
    // Not kept, the agent runs unfollowed: nothing is ever typed into a pane the file does not name.
    if (outcome.followed) m_follower.keep(*outcome.followed);
    // The new agent is listed at once, for the panel and whoever asks next.
    if (followedFrom && outcome) {
        auto listing = m_follower.relisted();
        co_await std::move(listing);
        if (!self) co_return outcome;
    }
    listLaunch(request, outcome, origin);
    co_return outcome;
}

void Launcher::listLaunch(const LaunchRequest& request, const LaunchOutcome& outcome, Origin origin) {
    const auto line = QString::fromStdString(outcome.localSentence());
    if (!outcome) {
        emit notStarted(line);
        return;
    }
    setLastLine(line);
    emit launched(line);
    const auto prompt =
        UnicodeText::shortened(request.initialPrompt.value_or(std::string()), recentPromptLength);
    m_recentLaunches.insert(
        m_recentLaunches.begin(),
        RecentLaunch{QDateTime::currentDateTime(), QString::fromStdString(request.project.name),
                     QString::fromStdString(request.toolDisplayName()), QString::fromStdString(prompt),
                     origin == Origin::phone, QString::fromStdString(request.project.id),
                     idOf(request.launchedTool()), QString::fromStdString(outcome.windowId)});
    if (m_recentLaunches.size() > recentLaunchLimit) m_recentLaunches.resize(recentLaunchLimit);
    emit recentLaunchesChanged();
}

QCoro::Task<AttachOutcome> Launcher::attach(ApprovedProject project) {
    if (!m_follower.isFollowing()) co_return AttachOutcome{false, std::string(AgentFollower::offHere)};
    const QPointer<Launcher> self(this);
    auto listing = m_follower.relisted();
    co_await std::move(listing);
    if (!self) co_return AttachOutcome{false, {}};
    const auto agent = m_follower.attachTarget(project);
    if (!agent) co_return AttachOutcome{false, AgentFollower::nothingRunning(project.name)};
    // Asked for by the user at this computer: the pane of an agent that has ended gets a shell.
    std::optional<std::string> shellIn;
    if (agent->phase == AgentWindow::Phase::finished) shellIn = agent->paneId;
    auto pending = attaching(agent->id, project, SupportedAgentTool::launchedFor(agent->labels.tool),
                             std::move(shellIn));
    auto attached = co_await pending;
    // Gone since the last listing: as good as never there.
    if (!attached && attached.sentence.empty())
        attached.sentence = AgentFollower::nothingRunning(project.name);
    co_return attached;
}

std::optional<ApprovedProject> Launcher::projectOf(const RecentLaunch& launch) const {
    const auto& list = m_projects.projects();
    const auto found = std::find_if(list.begin(), list.end(), [&](const ApprovedProject& p) {
        return QString::fromStdString(p.id) == launch.projectId;
    });
    return found == list.end() ? std::nullopt : std::optional(*found);
}

QCoro::Task<bool> Launcher::reopen(RecentLaunch launch) {
    const QPointer<Launcher> self(this);
    auto attached = attachTo(launch);
    if (co_await std::move(attached)) co_return true;
    if (!self) co_return false;
    auto opened = openAgain(std::move(launch));
    co_return co_await std::move(opened);
}

QCoro::Task<bool> Launcher::attachTo(RecentLaunch launch) {
    const auto project = projectOf(launch);
    if (!project || launch.windowId.isEmpty()) co_return false;
    auto pending = attaching(launch.windowId.toStdString(), *project,
                             SupportedAgentTool::launchedFor(launch.toolId.toStdString()));
    const auto attached = co_await pending;
    co_return static_cast<bool>(attached);
}

QCoro::Task<bool> Launcher::openAgain(RecentLaunch launch) {
    const auto project = projectOf(launch);
    if (!project) co_return false;
    auto again = this->launch(LaunchRequest::forProject(*project, launch.toolId.toStdString(), std::nullopt));
    const auto outcome = co_await std::move(again);
    co_return static_cast<bool>(outcome);
}

NotificationAction Launcher::reopening(const RecentLaunch& launch) {
    // The notification may be clicked long after, when this launcher is gone.
    const QPointer<Launcher> self(this);
    NotificationAction action{"Open Again", [self, launch] {
                                  if (self) self->openAgain(launch);
                              }};
    // A click starts nothing: a second agent only when the button is chosen. A terminal window
    // cannot be raised from here, so only a tmux window is attached to.
    if (!launch.windowId.isEmpty()) {
        action.clickLabel = "Attach";
        action.onClick = [self, launch] {
            if (self) self->attachTo(launch);
        };
    }
    return action;
}

QFuture<AttachOutcome> Launcher::attaching(std::string windowId, ApprovedProject project,
                                           SupportedAgentTool tool, std::optional<std::string> shellInPane) {
    return QtConcurrent::run(&m_worker, [windowId = std::move(windowId), project = std::move(project), tool,
                                         shellInPane = std::move(shellInPane), &windows = m_windows,
                                         platform = m_platform] {
        if (shellInPane) windows.openShell(*shellInPane, project.path);
        return openWindow(windowId, project, tool, windows, platform);
    });
}

AttachOutcome Launcher::openWindow(const std::string& windowId, const ApprovedProject& project,
                                   SupportedAgentTool tool, const AgentWindows& windows,
                                   LaunchPlatform platform) {
    const auto line = windows.attachLine(windowId);
    if (!line) return {false, {}};
    const std::string toolName(tool.displayName());
    const auto opened = platform.terminal.open(
        {project.name, project.path, shellWords(*line), TerminalMode::window, toolName, std::nullopt},
        platform.processes);
    if (!opened) {
        // Said as a launch that met the same refusal says it.
        const auto kind = opened.kind == TerminalOpenResult::Kind::tmuxRefused
                              ? LaunchOutcome::Kind::tmuxRefused
                              : LaunchOutcome::Kind::terminalFailed;
        return {false, LaunchOutcome{kind, LaunchRequest::forProject(project, std::nullopt, std::nullopt),
                                     opened.reason}
                           .localSentence()};
    }
    return {true, "Opened a terminal on " + toolName + " in " + project.name + "."};
}

void Launcher::setLastLine(const QString& line) {
    if (m_lastLaunched == line) return;
    m_lastLaunched = line;
    emit lastLaunchedChanged();
}

} // namespace ovramac
