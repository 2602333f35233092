#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/FollowCommand.h"
#include "ovramac/FollowedAgents.h"
#include "ovramac/PhoneDialogue.h"
#include "ovramac/platform/AgentWindows.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

class AppSettings;
class Notifier;

// The agents the phone follows: their windows listed once per pass of the loop, what the phone
// hears of them unasked and when it asks, and what it asks done to them. Main thread only.
class AgentFollower final : public QObject {
    Q_OBJECT
public:
    AgentFollower(AgentWindows& windows, const AppSettings& settings, Notifier* notifier,
                  std::function<std::int64_t()> now = &AgentFollower::secondsSinceEpoch,
                  QObject* parent = nullptr);

    // tmux is installed: following can be switched on.
    bool isAvailable() const { return m_windows.isAvailable(); }
    // The setting is on and tmux is there.
    bool isFollowing() const;

    // Lists the windows again (while following), and gives the calls that tell the phone what is
    // due unasked, within `budget`; each such notice is shown on the desktop too.
    std::vector<PhoneDialogue::Call> refresh(PhoneDialogue::Budget& budget);
    // Every agent known from the last listing, the newest start first.
    const std::vector<AgentWindow>& agents() const { return m_agents.agents(); }
    // What the phone hears of a question or a line for an agent, once it is done.
    PhoneDialogue::Answer answer(const FollowCommand& command,
                                 const std::vector<ApprovedProject>& approvedProjects,
                                 PhoneDialogue::Budget& budget);
    // A program that attaches a terminal to the most recent agent of the project at `projectPath`;
    // nothing when none is known.
    std::optional<ProgramLine> attachLine(const std::string& projectPath) const;

    static std::int64_t secondsSinceEpoch();

signals:
    void agentsChanged();

private:
    AgentWindows& m_windows;
    const AppSettings& m_settings;
    Notifier* m_notifier;
    std::function<std::int64_t()> m_now;
    FollowedAgents m_agents;
};

} // namespace ovramac
