#pragma once

#include "ovramac/platform/posix/PsProcessListing.h"

#include <string>
#include <unistd.h>
#include <utility>

namespace ovramac {

// The command names straight from /proc/<pid>/comm, the same names `ps -u <uid> -o comm=` prints,
// without starting a child for every look. Only the processes of `owner` (this user unless told)
// count: another user's agents are not ours to show or to stay awake for. Falls back to /bin/ps
// where /proc cannot be read.
class ProcProcessListing final : public ProcessListing {
public:
    explicit ProcProcessListing(ProcessRunner& processes, std::string procRoot = "/proc")
        : ProcProcessListing(processes, std::move(procRoot), ::getuid()) {}
    ProcProcessListing(ProcessRunner& processes, std::string procRoot, uid_t owner)
        : m_fallback(processes, owner), m_procRoot(std::move(procRoot)), m_owner(owner) {}

    std::optional<std::string> commandNames() override;
    // With each working directory from /proc/<pid>/cwd.
    std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view)>& wantsDirectory) override;

private:
    PsProcessListing m_fallback;
    std::string m_procRoot;
    uid_t m_owner;
};

} // namespace ovramac
