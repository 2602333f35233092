#pragma once

#include "ovramac/platform/ProcessListing.h"
#include "ovramac/platform/ProcessRunner.h"

namespace ovramac {

// The listing of /bin/ps: every process, the command column only.
class PsProcessListing final : public ProcessListing {
public:
    explicit PsProcessListing(ProcessRunner& processes) : m_processes(processes) {}

    std::optional<std::string> commandNames() override {
        // The empty column label drops the header line.
        return m_processes.readOutput({"/bin/ps", {"-eo", "comm="}});
    }

private:
    ProcessRunner& m_processes;
};

} // namespace ovramac
