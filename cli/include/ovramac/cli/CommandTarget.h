#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/LaunchOutcome.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/AgentReport.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/AttachOutcome.h"
#include "ovramac/app/ProjectChange.h"
#include "ovramac/cli/HookMessage.h"
#include "ovramac/cli/StatusReport.h"
#include "ovramac/platform/WriteResult.h"

#include <QCoroTask>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// What the command line acts on: the running instance, or the files when none runs. The runner
// checks every argument first; these only act, and say what came of it: both answer the same.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    virtual StatusReport status() = 0;
    virtual std::vector<ApprovedProject> projects() = 0;
    // `path` is an existing folder that is not approved yet.
    virtual ProjectChange addProject(const std::string& path, std::optional<SupportedAgentTool> tool) = 0;
    virtual ProjectChange removeProject(const ApprovedProject& project) = 0;
    virtual ProjectChange setDefaultTool(const ApprovedProject& project, SupportedAgentTool tool) = 0;
    // `value` is one the setting takes, in the command line's words.
    virtual WriteResult set(Setting setting, const std::string& value) = 0;
    // Launches through the one launcher; the outcome says what came of it.
    virtual QCoro::Task<LaunchOutcome> launch(const LaunchRequest& request) = 0;
    // tmux is installed, so following agents can be switched on.
    virtual bool canFollowAgents() = 0;
    // Following is switched on and tmux is there.
    virtual bool isFollowing() = 0;
    // The agents the phone follows, newest first; none while following is off.
    virtual QCoro::Task<std::vector<AgentReport>> agents() = 0;
    // Opens a terminal window attached to the newest agent followed in `project`.
    virtual QCoro::Task<AttachOutcome> attach(const ApprovedProject& project) = 0;
    // What an agent's hook prints back for `message`, empty for nothing; answered once the hook's
    // request is. Only a running instance hears hooks.
    virtual QCoro::Task<std::string> hook(HookMessage /*message*/) { co_return std::string(); }
};

} // namespace ovramac
