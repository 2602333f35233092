#pragma once

#include "ovramac/cli/CommandTarget.h"

namespace ovramac {

class Companion;

// The running instance's state: a command changes what the panel and the loop see at once.
class LiveCommandTarget final : public CommandTarget {
public:
    explicit LiveCommandTarget(Companion& state) : m_state(state) {}

    StatusReport status() override;
    std::vector<ApprovedProject> projects() override;
    ProjectChange addProject(const std::string& path, std::optional<SupportedAgentTool> tool) override;
    ProjectChange removeProject(const ApprovedProject& project) override;
    ProjectChange setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) override;
    WriteResult set(Setting setting, const std::string& value) override;
    QCoro::Task<LaunchOutcome> launch(const LaunchRequest& request) override;
    bool canFollowAgents() override;
    bool isFollowing() override;
    QCoro::Task<std::vector<AgentReport>> agents() override;
    QCoro::Task<AttachOutcome> attach(const ApprovedProject& project) override;
    QCoro::Task<std::string> hook(HookMessage message) override;

private:
    Companion& m_state;
};

} // namespace ovramac
