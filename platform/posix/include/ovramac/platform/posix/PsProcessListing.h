#pragma once

#include "ovramac/platform/ProcessListing.h"
#include "ovramac/platform/ProcessRunner.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace ovramac {

// The listing of /bin/ps, the command column only: every process, or with `owner` only the
// processes running as that user.
class PsProcessListing final : public ProcessListing {
public:
    explicit PsProcessListing(ProcessRunner& processes, std::optional<uid_t> owner = std::nullopt)
        : m_processes(processes), m_owner(owner) {}

    std::optional<std::string> commandNames() override {
        // The empty column label drops the header line.
        if (!m_owner) return m_processes.readOutput({"/bin/ps", {"-eo", "comm="}});
        return m_processes.readOutput({"/bin/ps", {"-u", std::to_string(*m_owner), "-o", "comm="}});
    }

private:
    ProcessRunner& m_processes;
    std::optional<uid_t> m_owner;
};

} // namespace ovramac
