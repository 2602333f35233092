#pragma once

#include "ovramac/app/CommandTarget.h"
#include "ovramac/app/ProjectStore.h"

namespace ovramac {

struct CompanionServices;

// The files themselves, when no instance runs: the projects file through the same store the app
// uses, and the settings store. The caller holds the single-instance lock meanwhile.
class FileCommandTarget final : public CommandTarget {
public:
    explicit FileCommandTarget(CompanionServices& services);

    StatusReport status() override;
    std::vector<ApprovedProject> projects() override;
    ProjectChange addProject(const std::string& path, std::optional<SupportedAgentTool> tool) override;
    ProjectChange removeProject(const ApprovedProject& project) override;
    ProjectChange setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) override;
    WriteResult setSwitch(const std::string& setting, bool on) override;
    WriteResult setTerminal(const std::string& mode) override;
    bool launch(const LaunchRequest& request) override;

private:
    // The terminal setting, auto when unset; stored beside the switches.
    std::string storedTerminal() const;

    CompanionServices& m_services;
    ProjectStore m_projects;
};

} // namespace ovramac
