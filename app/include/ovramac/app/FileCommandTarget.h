#pragma once

#include "ovramac/app/CommandTarget.h"

namespace ovramac {

struct CompanionServices;

// The files themselves, when no instance runs: the projects file with its atomic save, and the
// settings store. The caller holds the single-instance lock meanwhile.
class FileCommandTarget final : public CommandTarget {
public:
    explicit FileCommandTarget(CompanionServices& services);

    StatusReport status() override;
    std::vector<ApprovedProject> projects() override;
    bool addProject(const std::string& path, std::optional<SupportedAgentTool> tool) override;
    bool removeProject(const ApprovedProject& project) override;
    bool setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) override;
    bool setSwitch(const std::string& setting, bool on) override;
    bool setTerminal(const std::string& mode) override;
    bool launch(const LaunchRequest& request) override;

private:
    // The terminal setting, auto when unset; stored beside the switches.
    std::string storedTerminal() const;

    bool saveProjects(const std::vector<ApprovedProject>& projects);

    CompanionServices& m_services;
    std::string m_projectsPath;
    bool m_undecodableFileFound = false;
};

} // namespace ovramac
