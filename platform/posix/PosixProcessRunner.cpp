#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "ovramac/platform/posix/FileDescriptorReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ovramac {
namespace {

// A pipe whose ends are not inherited by children started later.
bool makePipe(int fds[2]) {
#ifdef __APPLE__
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return ::pipe2(fds, O_CLOEXEC) == 0;
#endif
}

// Blocks until the child has exited and reaps it.
void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reaps the children nobody waits for: one thread for all of them, which looks often just after
// a child was handed over (most end soon) and then less and less, down to once a second.
class OrphanReaper {
public:
    static OrphanReaper& instance() {
        // Never destroyed: its thread may still be waiting when the process ends.
        static auto* reaper = new OrphanReaper;
        return *reaper;
    }

    void adopt(pid_t pid) {
        const std::lock_guard lock(m_mutex);
        m_orphans.push_back(pid);
        m_interval = shortest;
        // Without a thread (none could be made), each hand-over sweeps up the ones that ended.
        sweep();
        startThread();
        m_wake.notify_one();
    }

private:
    static constexpr std::chrono::milliseconds shortest{10};
    static constexpr std::chrono::milliseconds longest{1000};

    void startThread() {
        if (m_threadStarted) return;
        try {
            std::thread([this] { run(); }).detach();
            m_threadStarted = true;
        } catch (...) {
            // Out of threads or memory: the next hand-over tries again.
        }
    }

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_orphans.empty(); });
            m_wake.wait_for(lock, m_interval);
            sweep();
            m_interval = std::min(m_interval * 2, longest);
        }
    }

    void sweep() {
        std::erase_if(m_orphans, [](pid_t pid) {
            pid_t result;
            while ((result = ::waitpid(pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
            }
            return result != 0;
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<pid_t> m_orphans;
    std::chrono::milliseconds m_interval = shortest;
    bool m_threadStarted = false;
};

// Reaps the child in the background, for children nobody waits for.
void reapWhenDone(pid_t pid) {
    OrphanReaper::instance().adopt(pid);
}

struct SpawnOptions {
    int standardInput = -1;  // fd for the child's standard input, or -1 to inherit
    int standardOutput = -1; // fd for the child's standard output, or -1 to inherit
    int standardError = -1;  // fd for the child's standard error, or -1 to inherit
    bool silenceErrors = false;
    bool ownProcessGroup = false;
};

class FileActions {
public:
    FileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~FileActions() {
        if (m_ok) ::posix_spawn_file_actions_destroy(&m_actions);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    bool ok() const { return m_ok; }
    void duplicate(int fd, int target) {
        m_ok = m_ok && ::posix_spawn_file_actions_adddup2(&m_actions, fd, target) == 0;
    }
    void openNull(int target, int flags) {
        m_ok = m_ok && ::posix_spawn_file_actions_addopen(&m_actions, target, "/dev/null", flags, 0) == 0;
    }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

class Attributes {
public:
    explicit Attributes(bool ownProcessGroup) {
        m_ok = ::posix_spawnattr_init(&m_attributes) == 0;
        // The app may block or ignore signals for itself; a child starts with the defaults.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT})
            sigaddset(&defaults, signal);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
        m_ok = m_ok && ::posix_spawnattr_setsigmask(&m_attributes, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attributes, &defaults) == 0 &&
               ::posix_spawnattr_setpgroup(&m_attributes, 0) == 0 &&
               ::posix_spawnattr_setflags(&m_attributes, flags) == 0;
    }
    ~Attributes() { ::posix_spawnattr_destroy(&m_attributes); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    bool m_ok = false;
};

// The child's pid, or -1 when it did not start; then `error` holds the system's error number.
pid_t spawn(const ProgramLine& line, const SpawnOptions& options, int* error = nullptr) {
    FileActions actions;
    if (options.standardInput >= 0) actions.duplicate(options.standardInput, STDIN_FILENO);
    if (options.standardOutput >= 0) actions.duplicate(options.standardOutput, STDOUT_FILENO);
    if (options.standardError >= 0) actions.duplicate(options.standardError, STDERR_FILENO);
    if (options.silenceErrors) actions.openNull(STDERR_FILENO, O_WRONLY);
    Attributes attributes(options.ownProcessGroup);
    if (!actions.ok() || !attributes.ok()) {
        if (error) *error = ENOMEM;
        return -1;
    }

    std::vector<char*> argv;
    argv.reserve(line.arguments.size() + 2);
    argv.push_back(const_cast<char*>(line.program.c_str()));
    for (const auto& argument : line.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, line.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (failed != 0) {
        if (error) *error = failed;
        return -1;
    }
    return pid;
}

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, int heldInput) : m_pid(pid), m_heldInput(heldInput) {}
    ~PosixChildProcess() override {
        if (m_heldInput >= 0) ::close(m_heldInput);
        if (!m_reaped) reapWhenDone(m_pid);
    }

    bool isRunning() override {
        if (m_reaped) return false;
        int status = 0;
        const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
        if (result == 0) return true;
        if (result == m_pid || (result < 0 && errno == ECHILD)) m_reaped = true;
        return !m_reaped;
    }

    void terminate() override {
        // Only this handle reaps the child, so until then its pid (and group) cannot be reused.
        if (!m_reaped) ::kill(-m_pid, SIGTERM);
    }

private:
    pid_t m_pid;
    int m_heldInput;
    bool m_reaped = false;
};

StartResult notStarted(int error) {
    return {false, std::strerror(error), error == ENOENT};
}

// The last line written to the file at `fd`, from at most its last 4 KiB; a control character
// becomes "?", so that it stays one line wherever it is told.
std::string lastLineOf(int fd) {
    constexpr off_t tail = 4096;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) return {};
    const off_t from = size > tail ? size - tail : 0;
    std::string text(static_cast<std::size_t>(size - from), '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.pop_back();
    text.erase(0, text.rfind('\n') + 1);
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

StartResult PosixProcessRunner::startDetached(const ProgramLine& line) {
    int error = 0;
    const pid_t pid = spawn(line, {}, &error);
    if (pid < 0) return notStarted(error);
    reapWhenDone(pid);
    return {true, {}};
}

StartResult PosixProcessRunner::startSettled(const ProgramLine& line, std::chrono::milliseconds settle) {
    // Standard error goes to a file nobody else can open, so that the child can go on writing to
    // it after the wait, where a pipe nobody reads would stop it.
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/ovramac-errors-XXXXXX";
    const int errors = ::mkostemp(name.data(), O_CLOEXEC);
    // Without a file to read, its words are lost, not the launch.
    if (errors < 0) return startDetached(line);
    ::unlink(name.c_str());
    SpawnOptions options;
    options.standardError = errors;
    int error = 0;
    const pid_t pid = spawn(line, options, &error);
    if (pid < 0) {
        ::close(errors);
        return notStarted(error);
    }
    const auto deadline = std::chrono::steady_clock::now() + settle;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            // Still running: it did what it was started for.
            if (done == 0) reapWhenDone(pid);
            ::close(errors);
            return {true, {}};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto said = lastLineOf(errors);
    ::close(errors);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    return {false, said.empty() ? howItEnded(status) : std::move(said)};
}

std::optional<std::string> PosixProcessRunner::readOutput(const ProgramLine& line) {
    int fds[2];
    if (!makePipe(fds)) return std::nullopt;
    SpawnOptions options;
    options.standardOutput = fds[1];
    options.silenceErrors = true;
    const pid_t pid = spawn(line, options);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    // What was read before a failed read is still what the child said.
    FileDescriptorReader::readToEnd(fds[0], output);
    ::close(fds[0]);
    reap(pid);
    return output;
}

std::unique_ptr<ChildProcess> PosixProcessRunner::startOwned(const ProgramLine& line, StandardInput input,
                                                             StandardError error) {
    int fds[2] = {-1, -1};
    if (input == StandardInput::heldOpenByUs && !makePipe(fds)) return nullptr;
    SpawnOptions options;
    options.standardInput = fds[0];
    options.ownProcessGroup = true;
    options.silenceErrors = error == StandardError::discarded;
    const pid_t pid = spawn(line, options);
    if (fds[0] >= 0) ::close(fds[0]);
    if (pid < 0) {
        if (fds[1] >= 0) ::close(fds[1]);
        return nullptr;
    }
    return std::make_unique<PosixChildProcess>(pid, fds[1]);
}

} // namespace ovramac
