#pragma once

#include "ovramac/platform/posix/PsProcessListing.h"

#include <string>
#include <utility>

namespace ovramac {

// The command names straight from /proc/<pid>/comm, the same names `ps -eo comm=` prints, without
// starting a child for every look. Falls back to /bin/ps where /proc cannot be read.
class ProcProcessListing final : public ProcessListing {
public:
    explicit ProcProcessListing(ProcessRunner& processes, std::string procRoot = "/proc")
        : m_fallback(processes), m_procRoot(std::move(procRoot)) {}

    std::optional<std::string> commandNames() override;
    // With each working directory from /proc/<pid>/cwd.
    std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view)>& wantsDirectory) override;

private:
    PsProcessListing m_fallback;
    std::string m_procRoot;
};

} // namespace ovramac
