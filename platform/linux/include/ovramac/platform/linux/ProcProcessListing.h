#pragma once

#include "ovramac/platform/posix/PsProcessListing.h"

#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace ovramac {

// The command names straight from /proc/<pid>/comm, the same names `ps -u <uid> -o comm=` prints,
// without starting a child for every look. Only the processes of `owner` (this user unless told)
// count: another user's agents are not ours to show or to stay awake for. Falls back to /bin/ps
// where /proc cannot be read.
//
// On the kernel's process file system each process's comm file is kept open from one look to the
// next and read again in place: a look then costs a read per process rather than an open, reads
// and a close. A read again gives the name as it is now (after an exec or a rename) and fails
// once the process has ended, when the number is looked up afresh.
class ProcProcessListing final : public ProcessListing {
public:
    explicit ProcProcessListing(ProcessRunner& processes, std::string procRoot = "/proc")
        : ProcProcessListing(processes, std::move(procRoot), ::getuid()) {}
    ProcProcessListing(ProcessRunner& processes, std::string procRoot, uid_t owner)
        : m_fallback(processes, owner), m_procRoot(std::move(procRoot)), m_owner(owner) {}
    ~ProcProcessListing() override;
    ProcProcessListing(const ProcProcessListing&) = delete;
    ProcProcessListing& operator=(const ProcProcessListing&) = delete;

    std::optional<std::string> commandNames() override;
    // With each working directory from /proc/<pid>/cwd.
    std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view)>& wantsDirectory) override;

    // How many comm files are kept open at most; past that, the others are opened each time.
    static constexpr std::size_t maximumKeptFiles = 256;
    std::size_t keptFiles() const;

private:
    struct KeptFile {
        int fd = -1;
        // The look that last found the process.
        unsigned look = 0;
    };
    std::optional<std::string> commandName(int proc, const char* pid);
    void closeFilesNotSeen();

    PsProcessListing m_fallback;
    std::string m_procRoot;
    uid_t m_owner;
    mutable std::mutex m_mutex;
    // Decided at the first look: a tree of plain files (as tests build) is read afresh each time.
    std::optional<bool> m_keepsFiles;
    std::unordered_map<std::string, KeptFile> m_kept;
    unsigned m_look = 0;
};

} // namespace ovramac
