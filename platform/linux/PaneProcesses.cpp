#include "ovramac/platform/linux/PaneProcesses.h"

#include "ovramac/platform/posix/FileDescriptorReader.h"

#include <cerrno>
#include <charconv>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace ovramac {
namespace {

// A pane's tree is the shell, perhaps sh under fish, the agent and what it runs.
constexpr int deepestLook = 4;
constexpr std::size_t processesLooked = 64;
// Environments and command lines past this are not a launch's.
constexpr std::size_t largestRead = 1 << 20;

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::vector<std::int64_t> pids(std::string_view text) {
    std::vector<std::int64_t> found;
    while (!text.empty()) {
        const auto space = text.find_first_of(" \n");
        if (const auto pid = number(text.substr(0, space)); pid && *pid > 1) found.push_back(*pid);
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return found;
}

bool isTerminal(std::string_view tty) {
    constexpr std::string_view terminals = "/dev/pts/";
    return tty.starts_with(terminals) && tty.size() > terminals.size() &&
           tty.substr(terminals.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

PaneProcesses::PaneProcesses(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::string PaneProcesses::processFolder(std::int64_t pid) const {
    return m_procRoot + "/" + std::to_string(pid);
}

std::optional<std::string> PaneProcesses::readOwn(const std::string& path, std::size_t limit) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    const auto end = FileDescriptorReader::readToEnd(fd, bytes, limit);
    ::close(fd);
    if (end != FileDescriptorReader::End::reached) return std::nullopt;
    return bytes;
}

std::optional<PaneProcesses::Stat> PaneProcesses::stat(std::int64_t pid) const {
    if (pid <= 1) return std::nullopt;
    const auto folder = processFolder(pid);
    struct stat owner {};
    if (::stat(folder.c_str(), &owner) != 0 || owner.st_uid != ::getuid()) return std::nullopt;
    const auto text = readOwn(folder + "/stat", 4096);
    if (!text) return std::nullopt;
    // The name in parentheses may hold anything, spaces and parentheses too: fields follow the last ")".
    const auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(*text).substr(close + 1);
    while (!rest.empty()) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const auto space = rest.find(' ');
        if (!rest.empty()) fields.push_back(rest.substr(0, space));
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space);
    }
    // After the name: state, ppid, pgrp, session, tty_nr, tpgid, ... and the start time 17 later.
    if (fields.size() < 20) return std::nullopt;
    const auto parent = number(fields[1]);
    const auto pgrp = number(fields[2]);
    const auto tty = number(fields[4]);
    const auto foreground = number(fields[5]);
    const auto started = number(fields[19]);
    if (!parent || !pgrp || !tty || !foreground || !started) return std::nullopt;
    return Stat{*parent, *pgrp, *tty, *foreground, static_cast<std::uint64_t>(*started)};
}

std::string PaneProcesses::programOf(std::int64_t pid) const {
    char target[4096] = {};
    const auto length = ::readlink((processFolder(pid) + "/exe").c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool PaneProcesses::startedWith(std::int64_t pid, std::string_view entry) const {
    const auto environment = readOwn(processFolder(pid) + "/environ", largestRead);
    if (!environment) return false;
    // Whole entries only: a shell's "_" may hold the line that set the token.
    const std::string wrapped = std::string(1, '\0') + *environment + std::string(1, '\0');
    return wrapped.find(std::string(1, '\0') + std::string(entry) + std::string(1, '\0')) !=
           std::string::npos;
}

AgentProcess PaneProcesses::described(std::int64_t pid, const Stat& stat, const Pane& pane) const {
    AgentProcess agent{AgentProcess::State::running, pid, stat.startTime, false};
    struct stat terminal {};
    if (!isTerminal(pane.tty) || ::stat(pane.tty.c_str(), &terminal) != 0) return agent;
    // tty_nr packs the device as the kernel does: minor's low byte, major, then minor's rest.
    const auto number = static_cast<std::uint64_t>(stat.ttyNumber);
    const auto ttyMajor = (number >> 8) & 0xfff;
    const auto ttyMinor = (number & 0xff) | ((number >> 12) & 0xfff00);
    const bool onPane = ttyMajor == major(terminal.st_rdev) && ttyMinor == minor(terminal.st_rdev);
    // Its group has the terminal, and it reads that terminal rather than a file or a pipe.
    char target[64] = {};
    const auto length = ::readlink((processFolder(pid) + "/fd/0").c_str(), target, sizeof target - 1);
    const bool reads = length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == pane.tty;
    agent.inFront = onPane && stat.foregroundGroup == stat.pgrp && reads;
    return agent;
}

AgentProcess PaneProcesses::agentOf(const Pane& pane, std::string_view token,
                                    const AgentProcess* known) const {
    using State = AgentProcess::State;
    if (known && known->state == State::running) {
        const auto now = stat(known->pid);
        if (!now || now->startTime != known->startTime || pane.dead) return {State::ended};
        return described(known->pid, *now, pane);
    }
    if (known && (known->state == State::ended || known->state == State::replaced)) return *known;
    if (pane.dead || token.empty()) return {State::ended};
    const auto shell = stat(pane.pid);
    if (!shell) return {State::ended};
    // tmux has forked the pane's process and not yet started the shell in it: it still runs
    // tmux's own program, with tmux's command line and environment (a tmux a start-up file
    // started in the shell's place has a command line of its own).
    if (const auto program = programOf(pane.pid); !program.empty() && program == programOf(shell->parent)) {
        const auto line = readOwn(processFolder(pane.pid) + "/cmdline", largestRead);
        if (line && line == readOwn(processFolder(shell->parent) + "/cmdline", largestRead))
            return {State::starting};
    }

    const auto entry = std::string(tokenVariable) + "=" + std::string(token);
    // The shell itself, where it ran the agent in its own place (exec); then its tree, nearest first.
    std::deque<std::pair<std::int64_t, int>> queue{{pane.pid, 0}};
    for (std::size_t looked = 0; !queue.empty() && looked < processesLooked; ++looked) {
        const auto [pid, depth] = queue.front();
        queue.pop_front();
        if (startedWith(pid, entry)) {
            if (const auto found = stat(pid)) return described(pid, *found, pane);
            continue;
        }
        if (depth == deepestLook) continue;
        const auto pidText = std::to_string(pid);
        if (const auto children = readOwn(processFolder(pid) + "/task/" + pidText + "/children", 4096))
            for (const auto child : pids(*children))
                queue.emplace_back(child, depth + 1);
    }
    // The launch's shell carries the token in its command line until the line runs; a shell that
    // a start-up file put in its place does not.
    const auto commandLine = readOwn(processFolder(pane.pid) + "/cmdline", largestRead);
    if (commandLine && commandLine->find(entry) != std::string::npos) return {State::starting};
    return {State::replaced};
}

std::optional<PaneSigns> PaneProcesses::signs(std::int64_t panePid, const std::string& paneTty) const {
    if (panePid <= 1) return std::nullopt;
    const auto folder = processFolder(panePid);
    struct stat owner {};
    if (::stat(folder.c_str(), &owner) != 0) {
        if (errno != ENOENT) return std::nullopt;
        PaneSigns signs;
        signs.gone = true;
        return signs;
    }
    if (owner.st_uid != ::getuid()) return std::nullopt;
    // Needs a kernel that lists children; without it only a listing can tell.
    const auto children = readOwn(folder + "/task/" + std::to_string(panePid) + "/children", 4096);
    if (!children) return std::nullopt;

    PaneSigns signs;
    signs.busy = children->find_first_not_of(" \n") != std::string::npos;
    struct stat terminal {};
    if (isTerminal(paneTty) && ::stat(paneTty.c_str(), &terminal) == 0 && terminal.st_uid == ::getuid())
        signs.writtenAt = static_cast<std::int64_t>(terminal.st_mtime);
    return signs;
}

} // namespace ovramac
