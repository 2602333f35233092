#pragma once

#include "ovramac/LaunchRequest.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/AgentWindow.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

class AgentSignals;
class FileSystem;

// The followed launches whose agents tell the app themselves what they do: what each is started
// with (a token from the hub, the tool's signal settings pointing at this program, their private
// folder), and their forgetting once the agent has ended. Main thread, but for `write`.
class SpokenLaunches {
public:
    // `program` is this app's own, absolute: the hooks run it.
    SpokenLaunches(AgentSignals& hub, FileSystem& fileSystem, std::string program);

    // What a followed launch of `request` is started with; nothing for a tool with no channel of
    // its own, or a form of it that takes no answers.
    std::optional<TerminalLauncher::SpokenLaunch> prepare(const LaunchRequest& request);
    // Writes the launch's private folder and file, on the launch's thread. False: it goes without.
    static bool write(FileSystem& fileSystem, const TerminalLauncher::SpokenLaunch& spoken);
    // The launch opened followed, or not at all (or without its signals): then it is forgotten now.
    void opened(const TerminalLauncher::SpokenLaunch& spoken, bool speaks);

    // The follower's agents as listed now: a launch whose agent has ended, or whose window has
    // gone, is forgotten; while not following, all are.
    void listed(const std::vector<AgentWindow>& agents, bool following);
    // Its hooks are refused from now on, its requests withdrawn and its folder removed.
    void forget(const std::string& launch);
    // Removes what launches of an earlier run left (their tokens went with it).
    void removeLeftOf(const std::vector<std::string>& launches);

    FileSystem& fileSystem() { return m_fileSystem; }

    // A free port on the loopback interface, for an agent's own server; zero when none was found.
    static int freeLoopbackPort();

private:
    struct Known {
        std::string folder;
        bool listed = false;
    };

    AgentSignals& m_hub;
    FileSystem& m_fileSystem;
    std::string m_program;
    std::map<std::string, Known> m_launches;
};

} // namespace ovramac
