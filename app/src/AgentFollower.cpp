#include "ovramac/app/AgentFollower.h"

#include "ovramac/FollowedLaunchesFile.h"
#include "ovramac/PaneText.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/platform/Notifier.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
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
      m_notifier(notifier), m_now(std::move(now)) {
    m_worker.setMaxThreadCount(1);
}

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

std::string AgentFollower::projectNameFor(const std::string& launch, const std::string& projectPath,
                                          const std::vector<ApprovedProject>& approvedProjects) const {
    AgentWindow agent;
    if (const auto labels = labelsOf(launch)) agent.labels = *labels;
    agent.labels.projectPath = projectPath;
    if (agent.labels.projectName.empty()) agent.labels.projectName = projectPath;
    return projectNameOf(agent, approvedProjects);
}

AgentFollower::~AgentFollower() {
    m_worker.waitForDone();
}

AgentFollower::Look AgentFollower::look(const AgentWindows& windows,
                                        const std::vector<FollowedLaunch>& launches,
                                        std::map<std::string, AgentProcess> known, std::int64_t now,
                                        const std::set<std::string>& reviewAsked) {
    const auto listing = windows.list();
    if (!listing.error.empty()) return {{}, {}, true, {}};
    Look found;
    found.agents = FollowedAgents::joined(launches, listing.panes);
    for (auto& agent : found.agents) {
        const auto key = FollowedAgents::identity(agent);
        const auto before = known.find(key);
        const auto process = windows.process(agent, before == known.end() ? nullptr : &before->second);
        FollowedAgents::apply(agent, process, now);
        found.processes[key] = process;
        // Read only while the agent has its pane, as every reading is.
        if (reviewAsked.contains(agent.labels.token) && process.state == AgentProcess::State::running &&
            process.inFront)
            if (const auto shown = windows.shownText(agent.paneId);
                shown && shown->find(hooksReviewWords) != std::string::npos)
                found.reviewing.insert(agent.labels.token);
    }
    return found;
}

void AgentFollower::takeLook(Look found) {
    // tmux did not answer: the agents stand as last seen rather than all ending at once.
    if (found.failed) return;
    m_processes = std::move(found.processes);
    bool reviewChanged = found.reviewing != m_reviewing;
    for (const auto& launch : found.reviewing) {
        // Said once a launch: the person knows by then where to look.
        if (!m_reviewTold.insert(launch).second) continue;
        m_reviewDue.push_back(launch);
        if (const auto labels = labelsOf(launch))
            show(PhoneDialogue::hooksReviewSentence(SupportedAgentTool::codex, labels->projectName));
    }
    m_reviewing = std::move(found.reviewing);
    // A launch the hub has forgotten (its agent ended, its window went) says nothing any more.
    std::erase_if(m_said, [this](const auto& said) { return !m_speaks || !m_speaks(said.first); });
    std::erase_if(m_reviewTold, [this](const std::string& launch) { return !m_speaks || !m_speaks(launch); });
    const auto before = m_agents.agents();
    take(m_agents.update(found.agents, now()));
    if (!sameAgents(m_agents.agents(), before) || reviewChanged) emit agentsChanged();
    updateWaiting();
    if (reviewChanged && !m_reviewDue.empty()) emit signalsDue();
}

bool AgentFollower::speaks(const AgentWindow& agent) const {
    return m_speaks && !agent.labels.token.empty() && m_speaks(agent.labels.token);
}

bool AgentFollower::alive(const AgentWindow& agent) const {
    // An agent whose hook has spoken runs, even where the last listing found its pane starting.
    return agent.running() || (agent.phase == AgentWindow::Phase::starting && speaks(agent) &&
                               m_said.contains(agent.labels.token));
}

bool AgentFollower::waits(const AgentWindow& agent) const {
    if (!alive(agent)) return false;
    if (!speaks(agent)) return now() - agent.lastOutputAt >= FollowedAgents::silenceSeconds;
    const auto said = m_said.find(agent.labels.token);
    if (said == m_said.end()) return false;
    const auto kind = said->second.signal.kind;
    return kind == AgentSignal::Kind::asksPermission || kind == AgentSignal::Kind::waitingForInput;
}

void AgentFollower::updateWaiting() {
    const auto& agents = m_agents.agents();
    const bool waiting =
        std::any_of(agents.begin(), agents.end(), [this](const AgentWindow& agent) { return waits(agent); });
    if (waiting == m_anyWaiting) return;
    m_anyWaiting = waiting;
    emit anyWaitingChanged();
}

void AgentFollower::setSpeaks(std::function<bool(const std::string&)> speaks) {
    m_speaks = std::move(speaks);
}

void AgentFollower::takeSignal(const std::string& launch, const AgentSignal& signal) {
    if (!isFollowing()) return;
    m_said.insert_or_assign(launch, Said{signal, now()});
    const auto labels = labelsOf(launch);
    const auto shown = labels ? PhoneDialogue::shownFor(signal, labels->projectName) : std::string();
    if (!shown.empty()) {
        show(shown);
        m_signalsDue.emplace_back(launch, signal);
        if (m_signalsDue.size() > pendingKept) m_signalsDue.erase(m_signalsDue.begin());
    }
    emit agentsChanged();
    updateWaiting();
    if (!shown.empty()) emit signalsDue();
}

void AgentFollower::requestsAre(const std::vector<PendingRequests::Request>& waiting) {
    bool changed = false;
    for (auto& [launch, said] : m_said) {
        if (said.signal.kind != AgentSignal::Kind::asksPermission || !said.signal.answerable) continue;
        const bool asked = std::any_of(waiting.begin(), waiting.end(),
                                       [&launch](const auto& request) { return request.launch == launch; });
        // Answered, from either side, or given up on: the agent works on.
        if (asked) continue;
        said.signal.kind = AgentSignal::Kind::movedOn;
        changed = true;
    }
    if (!changed) return;
    emit agentsChanged();
    updateWaiting();
}

std::string AgentFollower::stateOf(const AgentWindow& agent) const {
    if (!alive(agent)) return std::string(AgentReport::stateWords(agent));
    if (!speaks(agent)) {
        const auto quiet = now() - agent.lastOutputAt;
        return quiet >= FollowedAgents::silenceSeconds ? PhoneDialogue::quietFor(quiet) : "running";
    }
    if (m_reviewing.contains(agent.labels.token)) return "hooks need review in its terminal";
    const auto found = m_said.find(agent.labels.token);
    if (found == m_said.end()) return "running";
    const auto& signal = found->second.signal;
    switch (signal.kind) {
    case AgentSignal::Kind::finished:
    case AgentSignal::Kind::sessionEnded:
        return "finished";
    case AgentSignal::Kind::asksPermission:
        return PhoneDialogue::asks(signal);
    case AgentSignal::Kind::waitingForInput:
        return "waiting for input";
    case AgentSignal::Kind::failed:
        return signal.text.empty() ? "stopped" : "stopped: " + signal.text;
    case AgentSignal::Kind::movedOn:
        break;
    }
    return "running";
}

std::vector<std::pair<AgentWindow, AgentFollower::Said>> AgentFollower::waitingForInput() const {
    std::vector<std::pair<AgentWindow, Said>> waiting;
    for (const auto& agent : m_agents.agents()) {
        const auto found = m_said.find(agent.labels.token);
        if (alive(agent) && speaks(agent) && found != m_said.end() &&
            found->second.signal.kind == AgentSignal::Kind::waitingForInput)
            waiting.emplace_back(agent, found->second);
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const auto& one, const auto& other) { return one.second.at < other.second.at; });
    return waiting;
}

std::optional<AgentLabels> AgentFollower::labelsOf(const std::string& launch) const {
    const auto& agents = m_agents.agents();
    const auto known = std::find_if(agents.begin(), agents.end(),
                                    [&](const AgentWindow& agent) { return agent.labels.token == launch; });
    if (known != agents.end()) return known->labels;
    // Just launched and not listed yet: the launch was kept before its agent could speak.
    for (const auto& kept : FollowedLaunchesFile::load(m_fileSystem))
        if (kept.labels.token == launch) return kept.labels;
    return std::nullopt;
}

void AgentFollower::relist() {
    if (!isFollowing()) {
        // Switched off: what was followed is forgotten, and switching on again starts afresh.
        const bool hadAny = !m_agents.agents().empty();
        m_agents = FollowedAgents();
        m_pending.clear();
        m_processes.clear();
        m_said.clear();
        m_signalsDue.clear();
        m_reviewing.clear();
        m_reviewDue.clear();
        if (hadAny) emit agentsChanged();
        if (std::exchange(m_anyWaiting, false)) emit anyWaitingChanged();
        return;
    }
    const auto launches = FollowedLaunchesFile::load(m_fileSystem);
    takeLook(look(m_windows, launches, m_processes, now(), reviewAsked(launches)));
}

std::set<std::string> AgentFollower::reviewAsked(const std::vector<FollowedLaunch>& launches) const {
    // Codex holds hooks it has not been told to trust, this app's own among them, for review in its
    // terminal; until then only its notify program speaks.
    std::set<std::string> asked;
    for (const auto& launch : launches)
        if (launch.labels.tool == SupportedAgentTool::codex.rawValue() && m_speaks &&
            m_speaks(launch.labels.token))
            asked.insert(launch.labels.token);
    return asked;
}

QCoro::Task<> AgentFollower::relisted() {
    if (!isFollowing()) {
        relist();
        co_return;
    }
    const QPointer<AgentFollower> self(this);
    // The launches file is the app's own small file: read here, as the other files are. Built before
    // the co_await: g++ 12 miscompiles temporaries inside one.
    auto launches = FollowedLaunchesFile::load(m_fileSystem);
    auto known = m_processes;
    const auto at = now();
    auto review = reviewAsked(launches);
    auto pending = QtConcurrent::run(
        &m_worker, [&windows = m_windows, launches = std::move(launches), known = std::move(known), at,
                    review = std::move(review)] { return look(windows, launches, known, at, review); });
    auto found = co_await pending;
    if (!self) co_return;
    takeLook(std::move(found));
}

void AgentFollower::relistSoon() {
    if (m_relisting && !m_relisting->isReady()) return;
    m_relisting.emplace(relisted());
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

void AgentFollower::show(const std::string& sentence) {
    if (!m_notifier || !m_notifier->notify(sentence, {}))
        emit notificationUnshown(QString::fromStdString(sentence), {});
}

void AgentFollower::take(std::vector<AgentNotice> notices) {
    for (auto& notice : notices) {
        // An agent that speaks says itself when it waits; its pane's silence says nothing more.
        if (notice.kind == AgentNotice::Kind::waiting && speaks(notice.agent)) continue;
        if (notice.kind == AgentNotice::Kind::finished)
            show(PhoneDialogue::spokenFor(notice, notice.agent.labels.projectName, now()));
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
        relistSoon();
    std::vector<PhoneDialogue::Call> calls;
    // What the agents said themselves comes first: it is what the phone waits to hear.
    auto due = m_signalsDue.begin();
    for (; due != m_signalsDue.end(); ++due) {
        const auto labels = labelsOf(due->first);
        if (!labels) continue;
        AgentWindow agent;
        agent.labels = *labels;
        auto call = PhoneDialogue::forSignal(due->second, projectNameOf(agent, approvedProjects), budget);
        if (!call) break;
        calls.push_back(std::move(*call));
    }
    m_signalsDue.erase(m_signalsDue.begin(), due);
    auto review = m_reviewDue.begin();
    for (; review != m_reviewDue.end(); ++review) {
        AgentWindow agent;
        if (const auto labels = labelsOf(*review)) agent.labels = *labels;
        auto call = PhoneDialogue::forHooksReview(SupportedAgentTool::codex,
                                                  projectNameOf(agent, approvedProjects), budget);
        if (!call) break;
        calls.push_back(std::move(*call));
    }
    m_reviewDue.erase(m_reviewDue.begin(), review);
    auto notice = m_pending.begin();
    for (; notice != m_pending.end(); ++notice) {
        auto call =
            PhoneDialogue::forNotice(*notice, projectNameOf(notice->agent, approvedProjects), now(), budget);
        if (!call) break;
        calls.push_back(std::move(*call));
    }
    m_pending.erase(m_pending.begin(), notice);
    return calls;
}

QCoro::Task<PhoneDialogue::Answer> AgentFollower::answer(FollowCommand command,
                                                         std::vector<ApprovedProject> approvedProjects,
                                                         PhoneDialogue::Budget& budget) {
    // Each question or line costs work here, whatever it meets: a flood is cut short before it.
    if (!takeAction(budget)) co_return PhoneDialogue::forTooManyFollowActions(budget);
    if (!isFollowing() || !command.project)
        co_return PhoneDialogue::forFollow(command, isFollowing(), approvedProjects, budget);
    using Kind = FollowCommand::Kind;
    if (command.kind == Kind::tell && isShellEscape(command.text))
        co_return PhoneDialogue::forShellEscape(budget);
    const QPointer<AgentFollower> self(this);
    // One listing serves a whole answer.
    if (!budget.agentsListed) {
        budget.agentsListed = true;
        auto listing = relisted();
        co_await std::move(listing);
        if (!self) co_return PhoneDialogue::Answer{};
    }
    const auto name = command.project->name;
    const auto* found = m_agents.find(command.project->path, command.tool);
    if (!found ||
        (command.kind != Kind::status && !found->running() && found->phase != AgentWindow::Phase::starting)) {
        if (const auto other = otherToolRunning(command.project->path, command.tool))
            co_return PhoneDialogue::forOtherToolRunning(*command.tool, *other, name, budget);
        co_return PhoneDialogue::forNothingRunning(name, budget);
    }
    const auto agent = *found;
    using Refusal = PhoneDialogue::AgentRefusal;
    // What an agent that speaks said last is its state; its pane is read only where it cannot.
    if (command.kind == Kind::status && agent.running() && speaks(agent))
        if (const auto said = m_said.find(agent.labels.token); said != m_said.end())
            if (auto told = PhoneDialogue::forAgentSaid(said->second.signal, name, budget))
                co_return std::move(*told);
    if (command.kind != Kind::status) {
        if (!agent.running())
            co_return PhoneDialogue::forAgentRefusal(Refusal::notInFront, agent, name, budget);
        if (command.kind == Kind::tell && !agent.takesAnswers)
            co_return PhoneDialogue::forAgentRefusal(Refusal::takesNoAnswers, agent, name, budget);
        if (agent.sharesKeys)
            co_return PhoneDialogue::forAgentRefusal(Refusal::sharesKeys, agent, name, budget);
    }
    const auto key = FollowedAgents::identity(agent);
    std::optional<AgentProcess> known;
    if (const auto before = m_processes.find(key); before != m_processes.end()) known = before->second;
    auto pending = QtConcurrent::run(&m_worker, [&windows = m_windows, command, agent, known] {
        return acted(windows, command, agent, known ? &*known : nullptr);
    });
    const auto result = co_await pending;
    if (!self) co_return PhoneDialogue::Answer{};
    m_processes[key] = result.process;
    co_return answered(command, agent, name, result, budget);
}

std::optional<SupportedAgentTool>
AgentFollower::otherToolRunning(const std::string& projectPath,
                                std::optional<SupportedAgentTool> asked) const {
    if (!asked) return std::nullopt;
    for (const auto& agent : m_agents.agents()) {
        if (agent.labels.projectPath != projectPath || !agent.running()) continue;
        const auto tool = SupportedAgentTool::fromRawValue(agent.labels.tool);
        if (tool && *tool != *asked) return tool;
    }
    return std::nullopt;
}

AgentFollower::Acted AgentFollower::acted(AgentWindows& windows, const FollowCommand& command,
                                          const AgentWindow& agent, const AgentProcess* known) {
    Acted done{
        agent.running() ? windows.process(agent, known) : AgentProcess{AgentProcess::State::ended}, {}, {}};
    const bool inFront = done.process.state == AgentProcess::State::running && done.process.inFront;
    // Checked last, just before the keys go, on the thread that sends them: the agent is the pane's
    // foreground program. Should it end in between, the keys wait in a terminal that goes with it:
    // its pane runs no shell after it. What another program shows in the pane is not read either.
    if (!inFront) return done;
    switch (command.kind) {
    case FollowCommand::Kind::status:
        done.shown = windows.shownText(agent.paneId);
        break;
    case FollowCommand::Kind::tell:
        done.done = windows.typeLine(agent.paneId, command.text);
        break;
    case FollowCommand::Kind::stop:
        done.done = windows.interrupt(agent.paneId);
        break;
    }
    return done;
}

PhoneDialogue::Answer AgentFollower::answered(const FollowCommand& command, const AgentWindow& agent,
                                              const std::string& name, const Acted& acted,
                                              PhoneDialogue::Budget& budget) {
    if (command.kind == FollowCommand::Kind::status)
        return PhoneDialogue::forAgentStatus(
            agent, name, acted.shown ? PaneText::lastLines(*acted.shown) : "", now(), budget);
    if (!acted.done) {
        if (acted.process.state != AgentProcess::State::running)
            return PhoneDialogue::forNothingRunning(name, budget);
        return PhoneDialogue::forAgentRefusal(PhoneDialogue::AgentRefusal::notInFront, agent, name, budget);
    }
    const bool tell = command.kind == FollowCommand::Kind::tell;
    return PhoneDialogue::forAgentAction(
        tell ? PhoneDialogue::AgentAction::tell : PhoneDialogue::AgentAction::stop, agent, name,
        *acted.done ? std::string() : acted.done->error, budget);
}

std::optional<ProgramLine> AgentFollower::attachLine(const std::string& projectPath) {
    const auto* agent = m_agents.find(projectPath, std::nullopt);
    if (!agent) return std::nullopt;
    // Asked for by the user at this computer: the pane of an agent that has ended gets a shell.
    if (agent->phase == AgentWindow::Phase::finished)
        m_windows.openShell(agent->paneId, agent->labels.projectPath);
    return m_windows.attachLine(agent->id);
}

std::optional<AgentWindow> AgentFollower::attachTarget(const ApprovedProject& project) const {
    const auto* agent = m_agents.find(project.path, std::nullopt);
    if (!agent) return std::nullopt;
    return *agent;
}

std::vector<std::string> AgentFollower::lastLines(const AgentWindows& windows,
                                                  const std::vector<AgentWindow>& agents,
                                                  const std::map<std::string, AgentProcess>& known) {
    std::vector<std::string> lines;
    for (const auto& agent : agents) {
        std::string last;
        const auto before = known.find(FollowedAgents::identity(agent));
        // Only while the agent has its pane: what another program shows there is not the agent's.
        if (agent.running() && before != known.end()) {
            const auto process = windows.process(agent, &before->second);
            if (process.state == AgentProcess::State::running && process.inFront)
                if (const auto shown = windows.shownText(agent.paneId))
                    last = PaneText::lastLines(*shown, lastLineCharacters);
        }
        lines.push_back(std::move(last));
    }
    return lines;
}

std::vector<AgentReport> AgentFollower::reports(const std::vector<ApprovedProject>& approvedProjects) {
    const auto known = agents();
    const auto lines = lastLines(m_windows, known, m_processes);
    std::vector<AgentReport> reports;
    for (std::size_t i = 0; i < known.size(); ++i)
        reports.push_back({known[i], projectNameOf(known[i], approvedProjects), lines[i], stateOf(known[i]),
                           speaks(known[i])});
    return reports;
}

QCoro::Task<std::vector<AgentReport>>
AgentFollower::reportsRead(std::vector<ApprovedProject> approvedProjects) {
    const QPointer<AgentFollower> self(this);
    auto listing = relisted();
    co_await std::move(listing);
    if (!self) co_return std::vector<AgentReport>{};
    const auto known = agents();
    auto processes = m_processes;
    auto pending =
        QtConcurrent::run(&m_worker, [&windows = m_windows, known, processes = std::move(processes)] {
            return lastLines(windows, known, processes);
        });
    const auto lines = co_await pending;
    if (!self) co_return std::vector<AgentReport>{};
    std::vector<AgentReport> reports;
    for (std::size_t i = 0; i < known.size() && i < lines.size(); ++i)
        reports.push_back({known[i], projectNameOf(known[i], approvedProjects), lines[i], stateOf(known[i]),
                           speaks(known[i])});
    co_return reports;
}

} // namespace ovramac
