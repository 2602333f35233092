#include "ovramac/app/AgentFollower.h"

#include "ovramac/FollowedLaunchesFile.h"
#include "ovramac/PaneText.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/platform/Notifier.h"

#include <algorithm>
#include <chrono>

namespace ovramac {
namespace {

// The same agents in the same states: output alone, which comes all the time, changes no list.
bool sameAgents(const std::vector<AgentWindow>& some, const std::vector<AgentWindow>& others) {
    return std::equal(some.begin(), some.end(), others.begin(), others.end(),
                      [](const AgentWindow& one, const AgentWindow& other) {
                          return one.paneId == other.paneId && one.labels == other.labels &&
                                 one.finishedAt == other.finishedAt && one.phase == other.phase;
                      });
}

// Several agent programs run a line that begins with "!" as a shell command, outside their own
// permission checks.
bool isShellEscape(const std::string& text) {
    const auto start = text.find_first_not_of(" \t");
    return start != std::string::npos && text[start] == '!';
}

} // namespace

AgentFollower::AgentFollower(AgentWindows& windows, const AppSettings& settings, FileSystem& fileSystem,
                             Notifier* notifier, std::function<std::int64_t()> now, QObject* parent)
    : QObject(parent), m_windows(windows), m_settings(settings), m_fileSystem(fileSystem),
      m_notifier(notifier), m_now(std::move(now)) {}

WriteResult AgentFollower::keep(const FollowedLaunch& launch) {
    return FollowedLaunchesFile::add(m_fileSystem, launch);
}

bool AgentFollower::follows(const AppSettings& settings, const AgentWindows& windows) {
    return settings.isOn(Setting::followAgents) && windows.isAvailable();
}

std::int64_t AgentFollower::secondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string AgentFollower::nothingRunning(const std::string& projectName) {
    return PhoneDialogue::nothingRunningSentence(projectName);
}

std::string AgentFollower::projectNameOf(const AgentWindow& agent,
                                         const std::vector<ApprovedProject>& approvedProjects) {
    const auto approved =
        std::find_if(approvedProjects.begin(), approvedProjects.end(),
                     [&](const ApprovedProject& p) { return p.path == agent.labels.projectPath; });
    return approved == approvedProjects.end() ? agent.labels.projectName : approved->name;
}

void AgentFollower::relist() {
    if (!isFollowing()) {
        // Switched off: what was followed is forgotten, and switching on again starts afresh.
        const bool hadAny = !m_agents.agents().empty();
        m_agents = FollowedAgents();
        m_pending.clear();
        m_processes.clear();
        if (hadAny) emit agentsChanged();
        return;
    }
    const auto listing = m_windows.list();
    // tmux did not answer: the agents stand as last seen rather than all ending at once.
    if (!listing.error.empty()) return;
    auto windows = FollowedAgents::joined(FollowedLaunchesFile::load(m_fileSystem), listing.panes);
    std::map<std::string, AgentProcess> processes;
    for (auto& window : windows) {
        const auto process = processOf(window);
        FollowedAgents::apply(window, process, now());
        processes[FollowedAgents::identity(window)] = process;
    }
    m_processes = std::move(processes);
    const auto before = m_agents.agents();
    take(m_agents.update(windows, now()));
    if (!sameAgents(m_agents.agents(), before)) emit agentsChanged();
}

AgentProcess AgentFollower::processOf(const AgentWindow& agent) {
    const auto key = FollowedAgents::identity(agent);
    const auto known = m_processes.find(key);
    auto process = m_windows.process(agent, known == m_processes.end() ? nullptr : &known->second);
    m_processes[key] = process;
    return process;
}

bool AgentFollower::isInFront(const AgentWindow& agent) {
    if (!agent.running()) return false;
    const auto process = processOf(agent);
    return process.state == AgentProcess::State::running && process.inFront;
}

bool AgentFollower::takeAction(PhoneDialogue::Budget& budget) {
    const auto at = now();
    // A clock set back counts as a minute gone.
    while (!m_actionTimes.empty() && (at - m_actionTimes.front() >= 60 || at < m_actionTimes.front()))
        m_actionTimes.pop_front();
    if (budget.followActions == 0 ||
        m_actionTimes.size() >= static_cast<std::size_t>(PhoneDialogue::followActionsPerMinute))
        return false;
    --budget.followActions;
    m_actionTimes.push_back(at);
    return true;
}

void AgentFollower::take(std::vector<AgentNotice> notices) {
    for (auto& notice : notices) {
        if (notice.kind == AgentNotice::Kind::finished) {
            const auto sentence = PhoneDialogue::spokenFor(notice, notice.agent.labels.projectName);
            if (!m_notifier || !m_notifier->notify(sentence, {}))
                emit notificationUnshown(QString::fromStdString(sentence), {});
        }
        m_pending.push_back(std::move(notice));
    }
    // With no phone to tell for a long while, only the latest are worth telling.
    if (m_pending.size() > pendingKept)
        m_pending.erase(m_pending.begin(), m_pending.end() - static_cast<std::ptrdiff_t>(pendingKept));
}

std::vector<PhoneDialogue::Call> AgentFollower::unasked(const std::vector<ApprovedProject>& approvedProjects,
                                                        PhoneDialogue::Budget& budget) {
    // Each pass looks at the panes through the system, which costs next to nothing; tmux is asked
    // only when that shows something a listing would tell.
    if (!isFollowing() ||
        m_agents.wantsListing([this](const AgentWindow& agent) { return m_windows.signs(agent); }, now()))
        relist();
    std::vector<PhoneDialogue::Call> calls;
    auto notice = m_pending.begin();
    for (; notice != m_pending.end(); ++notice) {
        auto call = PhoneDialogue::forNotice(*notice, projectNameOf(notice->agent, approvedProjects), budget);
        if (!call) break;
        calls.push_back(std::move(*call));
    }
    m_pending.erase(m_pending.begin(), notice);
    return calls;
}

PhoneDialogue::Answer AgentFollower::answer(const FollowCommand& command,
                                            const std::vector<ApprovedProject>& approvedProjects,
                                            PhoneDialogue::Budget& budget) {
    // Each question or line costs work here, whatever it meets: a flood is cut short before it.
    if (!takeAction(budget)) return PhoneDialogue::forTooManyFollowActions(budget);
    if (!isFollowing() || !command.project)
        return PhoneDialogue::forFollow(command, isFollowing(), approvedProjects, budget);
    using Kind = FollowCommand::Kind;
    if (command.kind == Kind::tell && isShellEscape(command.text))
        return PhoneDialogue::forShellEscape(budget);
    // One listing serves a whole answer.
    if (!budget.agentsListed) {
        budget.agentsListed = true;
        relist();
    }
    const auto& name = command.project->name;
    const auto* agent = m_agents.find(command.project->path, command.tool);
    if (!agent) return PhoneDialogue::forNothingRunning(name, budget);
    // A copy: acting may list the agents again.
    return act(command, AgentWindow(*agent), name, budget);
}

PhoneDialogue::Answer AgentFollower::act(const FollowCommand& command, const AgentWindow& agent,
                                         const std::string& name, PhoneDialogue::Budget& budget) {
    using Kind = FollowCommand::Kind;
    using Refusal = PhoneDialogue::AgentRefusal;
    if (command.kind == Kind::status) {
        // Read only while the agent has its pane: what another program shows there is not the agent's.
        std::string lines;
        if (isInFront(agent))
            if (const auto shown = m_windows.shownText(agent.paneId)) lines = PaneText::lastLines(*shown);
        return PhoneDialogue::forAgentStatus(agent, name, lines, now(), budget);
    }
    if (!agent.running()) {
        if (agent.phase == AgentWindow::Phase::starting)
            return PhoneDialogue::forAgentRefusal(Refusal::notInFront, agent, name, budget);
        return PhoneDialogue::forNothingRunning(name, budget);
    }
    const bool tell = command.kind == Kind::tell;
    if (tell && !agent.takesAnswers)
        return PhoneDialogue::forAgentRefusal(Refusal::takesNoAnswers, agent, name, budget);
    if (agent.sharesKeys) return PhoneDialogue::forAgentRefusal(Refusal::sharesKeys, agent, name, budget);
    // Checked last, just before the keys go: the agent is the pane's foreground program. Should it
    // end in between, the keys wait in a terminal that goes with it: its pane runs no shell after it.
    if (!isInFront(agent)) {
        if (processOf(agent).state != AgentProcess::State::running)
            return PhoneDialogue::forNothingRunning(name, budget);
        return PhoneDialogue::forAgentRefusal(Refusal::notInFront, agent, name, budget);
    }
    const auto done =
        tell ? m_windows.typeLine(agent.paneId, command.text) : m_windows.interrupt(agent.paneId);
    return PhoneDialogue::forAgentAction(tell ? PhoneDialogue::AgentAction::tell
                                              : PhoneDialogue::AgentAction::stop,
                                         agent, name, done ? std::string() : done.error, budget);
}

std::optional<ProgramLine> AgentFollower::attachLine(const std::string& projectPath) {
    const auto* agent = m_agents.find(projectPath, std::nullopt);
    if (!agent) return std::nullopt;
    // Asked for by the user at this computer: the pane of an agent that has ended gets a shell.
    if (agent->phase == AgentWindow::Phase::finished)
        m_windows.openShell(agent->paneId, agent->labels.projectPath);
    return m_windows.attachLine(agent->id);
}

const AgentWindow* AgentFollower::attachTarget(const ApprovedProject& project) {
    const auto* agent = m_agents.find(project.path, std::nullopt);
    if (agent && agent->phase == AgentWindow::Phase::finished)
        m_windows.openShell(agent->paneId, agent->labels.projectPath);
    return agent;
}

std::vector<AgentReport> AgentFollower::reports(const std::vector<ApprovedProject>& approvedProjects) {
    std::vector<AgentReport> reports;
    const auto known = agents();
    for (const auto& agent : known) {
        std::string last;
        if (isInFront(agent))
            if (const auto shown = m_windows.shownText(agent.paneId))
                last = PaneText::lastLines(*shown, lastLineCharacters);
        reports.push_back({agent, projectNameOf(agent, approvedProjects), std::move(last)});
    }
    return reports;
}

} // namespace ovramac
