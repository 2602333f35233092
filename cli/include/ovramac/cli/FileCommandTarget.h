#pragma once

#include "ovramac/app/AgentFollower.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/Launcher.h"
#include "ovramac/app/ProjectStore.h"
#include "ovramac/cli/CommandServices.h"
#include "ovramac/cli/CommandTarget.h"

#include <variant>

namespace ovramac {

// The files themselves, when no instance runs: the projects and the settings through the same
// parts the app uses. The caller holds the single-instance lock meanwhile.
class FileCommandTarget final : public CommandTarget {
public:
    explicit FileCommandTarget(CommandServices services);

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
    // For attaching the terminal the command runs in: the program that does it, or the sentence
    // that says why there is none.
    std::variant<ProgramLine, std::string> attachLine(const ApprovedProject& project);

private:
    // The tools the app would find installed: in the fixed folders and on the login shell's PATH.
    std::vector<SupportedAgentTool> installedTools() const;

    CommandServices m_services;
    ProjectStore m_projects;
    AppSettings m_settings;
    AgentFollower m_follower{m_services.agentWindows, m_settings, m_services.fileSystem, nullptr};
    // Where the running app would open it: the stored choice travels with the launch, and the tool
    // is looked for as the app looks for it.
    Launcher m_launcher;
};

} // namespace ovramac
