/*
 * Runs a program in a session of its own, gathers what it prints through a pipe, and stops it once
 * a time bound has passed. The run makes the pipe, spawns the child, reads until end of output, a
 * given marker or the deadline, and then reaps the child, killing its whole group if it has not
 * finished. One deadline, taken before the spawn, covers both the reading and the wait for the
 * exit.
 */
#include "ovramac/platform/linux/BoundedRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ovramac {
namespace {

using Clock = std::chrono::steady_clock;

// The child's pid, or -1 with `error` set. Its standard output goes to `output`, and its standard
// error too when `errorsInOutput`.
pid_t startInOwnSession(const ProgramLine& line, int output, bool errorsInOutput, int& error) {
    // Stands for a failure of any set-up call below, whose own code is not kept; posix_spawn
    // replaces it with its result.
    error = ENOMEM;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // A signal mask and ignored signals survive exec, so the child is given an empty mask and
    // default handling instead of inheriting this process's.
    sigset_t unblocked;
    sigset_t defaults;
    sigemptyset(&unblocked);
    sigfillset(&defaults);
    // POSIX_SPAWN_SETSID makes the child's pid the id of its group too, which run relies on to
    // kill the group. The pipe's own descriptors close on exec, but the copies dup2 makes stay
    // open in the child.
    bool ok =
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
        (errorsInOutput
             ? ::posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO) == 0
             : ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0) &&
        ::posix_spawnattr_setsigmask(&attributes, &unblocked) == 0 &&
        ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
        ::posix_spawnattr_setflags(&attributes,
                                   POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    std::vector<char*> argv{const_cast<char*>(line.program.c_str())};
    for (const auto& argument : line.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (ok) {
        error = ::posix_spawn(&pid, line.program.c_str(), &actions, &attributes, argv.data(), environ);
        ok = error == 0;
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return ok ? pid : -1;
}

int millisecondsUntil(Clock::time_point deadline) {
    // Rounded up: with 0.3 ms left poll waits 1 ms, where 0 would end the reading early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads until end of output, `until` or the deadline. True at end of output.
bool readOutput(int fd, std::string& output, std::string_view until, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of output comes only when every copy of the write end is closed, including those the
        // child's own children inherited.
        if (n <= 0) return n == 0;
        output.append(buffer, static_cast<std::size_t>(n));
        // The whole output is searched, not just the new piece, since the marker may be split
        // between two reads. What follows the marker is cut off.
        if (const auto end = until.empty() ? std::string::npos : output.find(until);
            end != std::string::npos) {
            output.resize(end + until.size());
            return false;
        }
    }
}

} // namespace

// Nothing is returned only when the pipe or the spawn fails. A run that is cut short still gives
// the output read so far, with exitStatus left as constructed.
std::optional<BoundedRun::Result> BoundedRun::run(const ProgramLine& line, std::chrono::milliseconds bound,
                                                  std::string_view until, Errors errors,
                                                  std::string* whyNotStarted) {
    const auto deadline = Clock::now() + bound;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (whyNotStarted) *whyNotStarted = std::strerror(errno);
        return std::nullopt;
    }
    int error = 0;
    const pid_t pid = startInOwnSession(line, fds[1], errors == Errors::inOutput, error);
    ::close(fds[1]);
    // The parent's write end is closed by now; kept open, it would hold off end of output for
    // good.
    if (pid < 0) {
        ::close(fds[0]);
        if (whyNotStarted) *whyNotStarted = std::strerror(error);
        return std::nullopt;
    }

    Result result;
    const bool ended = readOutput(fds[0], result.output, until, deadline);
    ::close(fds[0]);

    // After its output ended, the child gets what is left of the bound to exit. Until it is
    // reaped its pid, and so its group, cannot be reused.
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
            break;
        }
        if (done < 0 && errno != EINTR) break;
        // Finding the marker also leaves `ended` false, so the child is then killed without
        // waiting out the bound.
        if (!ended || Clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // waitpid takes no timeout, so the exit is polled for, which lets the deadline be checked
        // in between.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return result;
}

} // namespace ovramac
