#include "ovramac/platform/linux/TmuxAgentWindows.h"

#include "ovramac/platform/linux/LoginShellCommand.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"

#include <charconv>
#include <random>
#include <unistd.h>
#include <unordered_set>

namespace ovramac {
namespace {

// How many lines of history above the visible screen a reading includes.
constexpr int historyLines = 50;

// Fields of a listing line after its mark, in this order; none of them can hold a space.
constexpr std::string_view listingFormat = "#{pane_id} #{window_id} #{pane_pid} #{pane_dead} "
                                           "#{pane_dead_time} #{window_activity} #{synchronize-panes} "
                                           "#{pane_tty}";
constexpr std::size_t listingFields = 8;

// Eight hex digits nobody can guess.
std::string randomHex() {
    thread_local std::random_device random;
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4)
        hex += digits[value & 0xf];
    return hex;
}

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0) return std::nullopt;
    return value;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto space = line.find(' ');
        parts.push_back(line.substr(0, space));
        if (space == std::string_view::npos) return parts;
        line.remove_prefix(space + 1);
    }
}

// Control characters would start new lines, or be read by the terminal as editing keys.
std::string literalKeys(std::string_view text) {
    std::string keys(text);
    for (auto& c : keys)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
    return TmuxCommand::argument(std::move(keys));
}

// A name no other attachment has: tmux refuses a second session of the same name.
std::string attachingSessionName() {
    return std::string(TmuxTerminalProgram::session) + "-view-" + std::to_string(::getpid()) + "-" +
           randomHex();
}

} // namespace

TmuxAgentWindows::TmuxAgentWindows(ProgramLine tmux, std::string procRoot, std::string shell)
    : m_tmux(std::move(tmux)), m_processes(std::move(procRoot)), m_shell(std::move(shell)) {}

std::optional<ListedPane> TmuxAgentWindows::parsedPane(std::string_view line) {
    const auto parts = fields(line);
    if (parts.size() != listingFields) return std::nullopt;
    if (!TmuxCommand::isPaneId(parts[0]) || !TmuxCommand::isWindowId(parts[1])) return std::nullopt;
    const auto pid = number(parts[2]);
    const auto activity = number(parts[5]);
    if (!pid || !activity) return std::nullopt;
    ListedPane pane;
    pane.paneId = std::string(parts[0]);
    pane.windowId = std::string(parts[1]);
    pane.panePid = *pid;
    pane.dead = parts[3] == "1";
    // Dead before its exit status came in, a pane has no time of death yet (tmux lists 0).
    if (pane.dead) {
        const auto deadAt = number(parts[4]).value_or(0);
        pane.deadAt = deadAt > 0 ? deadAt : *activity;
    }
    pane.lastOutputAt = *activity;
    pane.sharesKeys = parts[6] == "1";
    pane.paneTty = std::string(parts[7]);
    return pane;
}

AgentWindows::Result TmuxAgentWindows::run(std::vector<std::string> arguments) const {
    const auto result = m_tmux.run(std::move(arguments));
    if (result) return Result::ok();
    return Result::failed(result.refusal);
}

bool TmuxAgentWindows::isAvailable() const {
    return m_tmux.isInstalled();
}

AgentWindows::Listing TmuxAgentWindows::list() const {
    // A value someone else set may hold a line break: only lines that begin with this listing's
    // own mark are panes.
    const auto mark = randomHex() + " ";
    const auto result = m_tmux.run({"list-panes", "-a", "-F", mark + std::string(listingFormat)});
    if (!result) {
        // No server running is no pane, not an error.
        if (result.noServer) return {};
        return {{}, result.refusal};
    }
    Listing listing;
    std::unordered_set<std::string> seen;
    std::string_view rest = result.output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.starts_with(mark)) continue;
        line.remove_prefix(mark.size());
        auto pane = parsedPane(line);
        // A window in several sessions (grouped ones) is listed once for each.
        if (pane && seen.insert(pane->paneId).second) listing.panes.push_back(std::move(*pane));
    }
    return listing;
}

AgentProcess TmuxAgentWindows::process(const AgentWindow& window, const AgentProcess* known) const {
    return m_processes.agentOf({window.panePid, window.paneTty, window.finishedAt.has_value()},
                               window.labels.token, known);
}

std::optional<PaneSigns> TmuxAgentWindows::signs(const AgentWindow& window) const {
    return m_processes.signs(window.panePid, window.paneTty);
}

std::optional<std::string> TmuxAgentWindows::shownText(const std::string& paneId) const {
    if (!TmuxCommand::isPaneId(paneId)) return std::nullopt;
    // No -e: the text without escape sequences.
    const auto result =
        m_tmux.run({"capture-pane", "-p", "-J", "-S", std::to_string(-historyLines), "-t", paneId});
    if (!result) return std::nullopt;
    return result.output;
}

AgentWindows::Result TmuxAgentWindows::typeLine(const std::string& paneId, const std::string& text) {
    if (!TmuxCommand::isPaneId(paneId)) return Result::failed("no such pane: " + paneId);
    std::vector<std::string> arguments;
    if (const auto keys = literalKeys(text); !keys.empty())
        arguments = {"send-keys", "-l", "-t", paneId, "--", keys, ";"};
    arguments.insert(arguments.end(), {"send-keys", "-t", paneId, "Enter"});
    return run(std::move(arguments));
}

AgentWindows::Result TmuxAgentWindows::interrupt(const std::string& paneId) {
    if (!TmuxCommand::isPaneId(paneId)) return Result::failed("no such pane: " + paneId);
    return run({"send-keys", "-t", paneId, "C-c"});
}

AgentWindows::Result TmuxAgentWindows::openShell(const std::string& paneId, const std::string& folder) {
    if (!TmuxCommand::isPaneId(paneId)) return Result::failed("no such pane: " + paneId);
    // Only a dead pane is respawned (no -k): a pane whose agent came back to life is left alone.
    // The shell gets a new terminal, so nothing typed into the old one reaches it.
    const auto shell = LoginShellCommand(m_shell).loginOnly();
    std::vector<std::string> arguments{
        "respawn-pane", "-t", paneId, "-c", TmuxCommand::argument(TmuxCommand::formatEscaped(folder)), "--"};
    arguments.push_back(TmuxCommand::argument(shell.program));
    for (const auto& word : shell.arguments)
        arguments.push_back(TmuxCommand::argument(word));
    return run(std::move(arguments));
}

std::optional<ProgramLine> TmuxAgentWindows::attachLine(const std::string& id) const {
    if (!TmuxCommand::isWindowId(id)) return std::nullopt;
    const auto found = m_tmux.run({"display-message", "-p", "-t", id, "#{window_id}"});
    if (!found || found.output != id + "\n") return std::nullopt;
    const auto name = attachingSessionName();
    // The trailing ":" makes each target a session, not a window or pane of that name.
    return m_tmux.line({"new-session", "-t", "=" + std::string(TmuxTerminalProgram::session), "-s", name, ";",
                        "set-option", "-t", "=" + name + ":", "destroy-unattached", "on", ";",
                        "select-window", "-t", "=" + name + ":" + id});
}

} // namespace ovramac
