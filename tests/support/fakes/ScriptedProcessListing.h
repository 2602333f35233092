#pragma once

#include "ovramac/platform/posix/PsProcessListing.h"

#include <optional>
#include <vector>

namespace ovramac::testing {

// The ps listing of a recording runner, or, once `listed` is set, these processes with their
// working directories. Counts the looks of each kind.
class ScriptedProcessListing final : public ProcessListing {
public:
    explicit ScriptedProcessListing(ProcessRunner& processes) : m_ps(processes) {}

    std::optional<std::vector<ListedProcess>> listed;
    int nameLooks = 0;
    int processLooks = 0;

    std::optional<std::string> commandNames() override {
        ++nameLooks;
        if (!listed) return m_ps.commandNames();
        std::string names;
        for (const auto& process : *listed)
            names += process.commandName + "\n";
        return names;
    }
    std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view)>& wantsDirectory) override {
        ++processLooks;
        if (!listed) return m_ps.processes(wantsDirectory);
        return listed;
    }

private:
    PsProcessListing m_ps;
};

} // namespace ovramac::testing
