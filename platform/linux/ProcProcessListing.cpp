#include "ovramac/platform/linux/ProcProcessListing.h"

#include "ovramac/platform/posix/FileDescriptorReader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ovramac {
namespace {

bool isProcessId(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (std::isdigit(static_cast<unsigned char>(*name)) == 0) return false;
    return true;
}

// The file's text, or nothing once the process has gone.
std::optional<std::string> readSmallFile(int directory, const std::string& path) {
    const int fd = ::openat(directory, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    const auto end = FileDescriptorReader::readToEnd(fd, text);
    ::close(fd);
    if (end != FileDescriptorReader::End::reached) return std::nullopt;
    return text;
}

// The name as procps ps shows it in a UTF-8 locale: a character it cannot print, and each byte
// that starts no valid character, becomes one "?"; printable characters stay as they are. The
// same C library calls ps makes, so the two listings agree byte for byte.
std::string shownAsPsShows(const std::string& name) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string shown;
    if (!utf8) {
        for (const char c : name)
            shown += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?';
        return shown;
    }
    const locale_t previous = ::uselocale(utf8);
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size();) {
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, name.data() + i, name.size() - i, &state);
        if (length == 0 || length > name.size() - i) {
            // Not a character (or cut short at the end): this byte alone is shown as "?".
            state = {};
            shown += '?';
            ++i;
        } else if (length == 1) {
            shown += std::isprint(static_cast<unsigned char>(name[i])) != 0 ? name[i] : '?';
            ++i;
        } else {
            if (std::iswprint(static_cast<wint_t>(wide)) != 0)
                shown.append(name, i, length);
            else
                shown += '?';
            i += length;
        }
    }
    ::uselocale(previous);
    return shown;
}

// Where the process works now, or nothing when that is not ours to see (another user's process,
// or one that has ended). Paths longer than the buffer are not taken: they could be cut short.
std::string workingDirectory(int directory, const char* pid) {
    char target[PATH_MAX];
    const auto link = std::string(pid) + "/cwd";
    const ssize_t n = ::readlinkat(directory, link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

// A comm file kept open, read again from its start: the kernel hands the whole name over in one
// read. Nothing once the process has ended.
std::optional<std::string> readAgain(int fd) {
    char buffer[256];
    ssize_t n = 0;
    do {
        n = ::pread(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool isProcessFileSystem(int directory) {
    struct statfs system {};
    return ::fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

} // namespace

ProcProcessListing::~ProcProcessListing() {
    for (const auto& [pid, kept] : m_kept)
        ::close(kept.fd);
}

std::size_t ProcProcessListing::keptFiles() const {
    const std::lock_guard lock(m_mutex);
    return m_kept.size();
}

std::optional<std::string> ProcProcessListing::commandName(int proc, const char* pid) {
    if (!*m_keepsFiles) return readSmallFile(proc, std::string(pid) + "/comm");
    if (const auto kept = m_kept.find(pid); kept != m_kept.end()) {
        if (auto name = readAgain(kept->second.fd)) {
            kept->second.look = m_look;
            return name;
        }
        // The process ended; the number may already be another's, whose file is opened below.
        ::close(kept->second.fd);
        m_kept.erase(kept);
    }
    const auto path = std::string(pid) + "/comm";
    const int fd = ::openat(proc, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto name = readAgain(fd);
    if (!name || m_kept.size() >= maximumKeptFiles) {
        ::close(fd);
        return name ? name : readSmallFile(proc, path);
    }
    m_kept.emplace(pid, KeptFile{fd, m_look});
    return name;
}

void ProcProcessListing::closeFilesNotSeen() {
    // Ended, or now another user's: their files are of no more use.
    std::erase_if(m_kept, [this](const auto& entry) {
        if (entry.second.look == m_look) return false;
        ::close(entry.second.fd);
        return true;
    });
}

std::optional<std::string> ProcProcessListing::commandNames() {
    const auto listed = processes([](std::string_view) { return false; });
    if (!listed) return std::nullopt;
    std::string listing;
    for (const auto& process : *listed) {
        listing += process.commandName;
        listing += '\n';
    }
    return listing;
}

std::optional<std::vector<ListedProcess>>
ProcProcessListing::processes(const std::function<bool(std::string_view)>& wantsDirectory) {
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir(m_procRoot.c_str()), ::closedir);
    if (!proc) return m_fallback.processes(wantsDirectory);
    const std::lock_guard lock(m_mutex);
    if (!m_keepsFiles) m_keepsFiles = isProcessFileSystem(::dirfd(proc.get()));
    ++m_look;

    std::vector<ListedProcess> listed;
    bool anyProcess = false;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isProcessId(entry->d_name)) continue;
        // The folder belongs to the user the process runs as (its effective user, as ps -u takes it).
        struct stat owner {};
        if (::fstatat(::dirfd(proc.get()), entry->d_name, &owner, 0) != 0) continue;
        anyProcess = true;
        if (owner.st_uid != m_owner) continue;
        // A process may end between the directory read and this one; it is simply not listed.
        auto name = commandName(::dirfd(proc.get()), entry->d_name);
        if (!name) continue;
        // The kernel ends the name with a line feed; keep exactly one per process.
        while (!name->empty() && name->back() == '\n')
            name->pop_back();
        // A name may hold any byte; shown as ps shows it, no name can pass for two lines or make
        // the listing other than UTF-8.
        auto shown = shownAsPsShows(*name);
        auto directory =
            wantsDirectory(shown) ? workingDirectory(::dirfd(proc.get()), entry->d_name) : std::string();
        listed.push_back({std::move(shown), std::move(directory)});
    }
    closeFilesNotSeen();
    // No process at all means this is no process file system (the listing itself runs in one).
    if (!anyProcess) return m_fallback.processes(wantsDirectory);
    return listed;
}

} // namespace ovramac
