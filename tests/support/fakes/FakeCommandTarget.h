/*
 * Lets a test drive code written against the command target interface without a real one behind
 * it. The test fills the public fields first, the code under test then calls the overrides, and
 * the test reads `calls` to see which were made, in order. The answers don't react to the calls:
 * adding or removing a project leaves `list` as it was. `projects`, `canFollowAgents` and
 * `isFollowing` leave no line in `calls`.
 */
#pragma once

#include "ovramac/cli/CommandTarget.h"

#include <string>
#include <vector>

namespace ovramac::testing {

// A command target that notes what it was asked to do, in one line each, and answers as told.
class FakeCommandTarget final : public CommandTarget {
public:
    StatusReport report;
    std::vector<ApprovedProject> list;
    // One answer shared by adding, removing and setting the default tool.
    ProjectChange change{ProjectChange::Kind::saved, {}};
    WriteResult stored{true, {}};
    // What each launch comes to; its reason, for the failures that have one.
    LaunchOutcome::Kind launchKind = LaunchOutcome::Kind::started;
    // Handed back whatever `launchKind` is, `started` included.
    std::string launchReason;
    bool followingAvailable = true;
    bool following = true;
    std::vector<AgentReport> followed;
    AttachOutcome attached{true, "attached"};
    std::vector<std::string> calls;

    StatusReport status() override {
        calls.push_back("status");
        return report;
    }
    std::vector<ApprovedProject> projects() override { return list; }
    ProjectChange addProject(const std::string& path, std::optional<SupportedAgentTool> tool) override {
        // With no tool given, "/p" logs as "add /p -".
        calls.push_back("add " + path + " " + (tool ? std::string(tool->id()) : "-"));
        return change;
    }
    ProjectChange removeProject(const ApprovedProject& project) override {
        calls.push_back("remove " + project.id);
        return change;
    }
    ProjectChange setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) override {
        calls.push_back("default " + project.id + " " + std::string(tool.id()));
        return change;
    }
    WriteResult set(Setting setting, const std::string& value) override {
        // Logs the setting's stored key, so an expected line has to spell that key.
        calls.push_back("set " + std::string(AppSettings::row(setting).storedKey) + " " + value);
        return stored;
    }
    QCoro::Task<LaunchOutcome> launch(const LaunchRequest& request) override {
        // Project "a", tool "t" and no prompt give "launch a t -".
        calls.push_back("launch " + request.project.id + " " + request.tool + " " +
                        request.initialPrompt.value_or("-"));
        co_return LaunchOutcome{launchKind, request, launchReason};
    }
    bool canFollowAgents() override { return followingAvailable; }
    bool isFollowing() override { return following; }
    QCoro::Task<std::vector<AgentReport>> agents() override {
        calls.push_back("agents");
        co_return followed;
    }
    QCoro::Task<AttachOutcome> attach(const ApprovedProject& project) override {
        calls.push_back("attach " + project.id);
        co_return attached;
    }
};

} // namespace ovramac::testing
