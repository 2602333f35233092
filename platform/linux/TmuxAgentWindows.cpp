#include "ovramac/platform/linux/TmuxAgentWindows.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/TmuxTerminalProgram.h"

#include "ovramac/platform/posix/FileDescriptorReader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace ovramac {
namespace {

// tmux answers in milliseconds; a hung server must not hold the app's main thread for long.
constexpr auto tmuxBound = std::chrono::seconds(5);

constexpr std::string_view projectOption = "@ovramac-project";
constexpr std::string_view pathOption = "@ovramac-path";
constexpr std::string_view toolOption = "@ovramac-tool";
constexpr std::string_view startedOption = "@ovramac-started";
constexpr std::string_view finishedOption = "@ovramac-finished";

// How many lines of history above the visible screen a reading includes.
constexpr int historyLines = 50;

// Fields of a listing line after its mark, in this order; none of them can hold a space (labels
// are encoded).
constexpr std::string_view listingFormat = "#{window_id} #{window_activity} #{@ovramac-tool} "
                                           "#{@ovramac-project} #{@ovramac-path} #{@ovramac-started} "
                                           "#{@ovramac-finished} #{pane_pid} #{pane_tty}";
constexpr std::size_t listingFields = 9;

// Eight hex digits nobody can guess.
std::string randomHex() {
    static std::random_device random;
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4)
        hex += digits[value & 0xf];
    return hex;
}

bool isPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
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

// One listing line as a followed window; nothing for a window without labels or with labels that
// are not what a followed launch stores.
std::optional<AgentWindow> parsedWindow(std::string_view line) {
    const auto parts = fields(line);
    if (parts.size() != listingFields || parts[2].empty()) return std::nullopt;
    if (!TmuxAgentWindows::isWindowId(parts[0])) return std::nullopt;
    const auto activity = number(parts[1]);
    auto tool = TmuxAgentWindows::decoded(parts[2]);
    auto project = TmuxAgentWindows::decoded(parts[3]);
    auto path = TmuxAgentWindows::decoded(parts[4]);
    const auto started = number(parts[5]);
    if (!activity || !tool || !project || !path || !started) return std::nullopt;
    if (!SupportedAgentTool::fromRawValue(*tool)) return std::nullopt;

    AgentWindow window;
    window.id = std::string(parts[0]);
    window.labels = {std::move(*project), std::move(*path), std::move(*tool), *started};
    window.lastOutputAt = *activity;
    // A finish that is not a time (the pane's clock failed it) still says the agent ended.
    if (!parts[6].empty()) window.finishedAt = number(parts[6]).value_or(*activity);
    window.panePid = number(parts[7]).value_or(0);
    window.paneTty = std::string(parts[8]);
    return window;
}

// What tmux says when no server runs: nothing is followed, and nothing went wrong.
bool saysNoServer(std::string_view output) {
    if (output.starts_with("no server running")) return true;
    if (!output.starts_with("error connecting to")) return false;
    const auto line = output.substr(0, output.find('\n'));
    return line.ends_with("(No such file or directory)") || line.ends_with("(Connection refused)");
}

// The first line tmux wrote, or what its exit says when it wrote none.
std::string refusal(const BoundedRun::Result& result) {
    if (!result.exitStatus)
        return "tmux did not answer within " + std::to_string(tmuxBound.count()) + " seconds";
    auto line = result.output.substr(0, result.output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (!line.empty()) return line;
    return "tmux exited with status " + std::to_string(*result.exitStatus);
}

// Control characters would start new lines, or be read by the terminal as editing keys.
std::string literalKeys(std::string_view text) {
    std::string keys(text);
    for (auto& c : keys)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
    return TmuxTerminalProgram::argument(std::move(keys));
}

// A name no other attachment has: tmux refuses a second session of the same name.
std::string attachingSessionName() {
    return std::string(TmuxTerminalProgram::session) + "-view-" + std::to_string(::getpid()) + "-" +
           randomHex();
}

} // namespace

TmuxAgentWindows::TmuxAgentWindows(ProgramLine tmux, std::string procRoot)
    : m_tmux(std::move(tmux)), m_procRoot(std::move(procRoot)) {
    // Without a locale in the environment tmux would show every byte past ASCII as "_".
    m_tmux.arguments.insert(m_tmux.arguments.begin(), "-u");
}

std::string TmuxAgentWindows::encoded(std::string_view text) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPlain(byte)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out;
}

std::optional<std::string> TmuxAgentWindows::decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isPlain(c)) {
            out += text[i];
            continue;
        }
        if (c != '%' || i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool TmuxAgentWindows::isWindowId(std::string_view id) {
    return id.size() > 1 && id.size() <= 12 && id[0] == '@' &&
           id.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

std::vector<std::string> TmuxAgentWindows::labelling(const std::string& id, const AgentLabels& labels) {
    const std::array<std::pair<std::string_view, std::string>, 4> values{{
        {projectOption, encoded(labels.projectName)},
        {pathOption, encoded(labels.projectPath)},
        {toolOption, encoded(labels.tool)},
        {startedOption, std::to_string(labels.startedAt)},
    }};
    std::vector<std::string> arguments;
    for (const auto& [option, value] : values) {
        if (!arguments.empty()) arguments.emplace_back(";");
        arguments.insert(arguments.end(), {"set-option", "-w", "-t", id, std::string(option), value});
    }
    return arguments;
}

std::string TmuxAgentWindows::recordingFinish(const std::string& line, const ProgramLine& tmux) {
    // The pane's own server is in $TMUX; the arguments name it too. The clock by its path: an
    // interactive shell would expand an alias of date.
    std::string record = shellQuoted(tmux.program);
    for (const auto& argument : tmux.arguments)
        record += " " + shellQuoted(argument);
    record += " set-option -w -t \"$TMUX_PANE\" " + std::string(finishedOption) + " \"$(/bin/date +%s)\"";
    // An interrupt of the agent would have some shells (dash, a plain sh) drop the rest of the
    // line; a trap of the shell's own keeps it, and the agent still gets the default action. Lines
    // of their own, so that no comment at the line's end hides what follows.
    return "trap : INT\n" + line + "\ntrap - INT\n" + record;
}

ProgramLine TmuxAgentWindows::tmux(std::vector<std::string> arguments) const {
    ProgramLine line = m_tmux;
    line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
    return line;
}

AgentWindows::Result TmuxAgentWindows::run(std::vector<std::string> arguments) const {
    std::string whyNotStarted;
    const auto result = BoundedRun::run(tmux(std::move(arguments)), tmuxBound, {},
                                        BoundedRun::Errors::inOutput, &whyNotStarted);
    if (!result) return Result::failed(m_tmux.program + ": " + whyNotStarted);
    if (result->exitStatus == 0) return Result::ok();
    return Result::failed(refusal(*result));
}

bool TmuxAgentWindows::isAvailable() const {
    return ::access(m_tmux.program.c_str(), X_OK) == 0;
}

AgentWindows::Listing TmuxAgentWindows::list() const {
    // A value set by someone else may hold a line break: only lines that begin with this
    // listing's own mark are windows.
    const auto mark = randomHex() + " ";
    std::string whyNotStarted;
    const auto result = BoundedRun::run(tmux({"list-windows", "-a", "-F", mark + std::string(listingFormat)}),
                                        tmuxBound, {}, BoundedRun::Errors::inOutput, &whyNotStarted);
    if (!result) return {{}, m_tmux.program + ": " + whyNotStarted};
    if (result->exitStatus != 0) {
        if (result->exitStatus && saysNoServer(result->output)) return {};
        return {{}, refusal(*result)};
    }
    Listing listing;
    std::unordered_set<std::string> seen;
    std::string_view rest = result->output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.starts_with(mark)) continue;
        line.remove_prefix(mark.size());
        auto window = parsedWindow(line);
        // A window in several sessions (grouped ones) is listed once for each.
        if (window && seen.insert(window->id).second) listing.windows.push_back(std::move(*window));
    }
    return listing;
}

std::optional<PaneSigns> TmuxAgentWindows::signs(const AgentWindow& window) const {
    // Both come from tmux's listing: only this user's own process and terminal are looked at.
    if (window.panePid <= 1) return std::nullopt;
    const auto process = m_procRoot + "/" + std::to_string(window.panePid);
    struct stat owner {};
    if (::stat(process.c_str(), &owner) != 0) {
        if (errno != ENOENT) return std::nullopt;
        PaneSigns signs;
        signs.gone = true;
        return signs;
    }
    if (owner.st_uid != ::getuid()) return std::nullopt;
    // Needs a kernel that lists children; without it only a listing can tell.
    std::string children;
    const auto pid = std::to_string(window.panePid);
    const int fd = ::open((process + "/task/" + pid + "/children").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto end = FileDescriptorReader::readToEnd(fd, children);
    ::close(fd);
    if (end != FileDescriptorReader::End::reached) return std::nullopt;

    PaneSigns signs;
    signs.busy = children.find_first_not_of(" \n") != std::string::npos;
    constexpr std::string_view terminals = "/dev/pts/";
    const std::string_view tty = window.paneTty;
    struct stat terminal {};
    if (tty.starts_with(terminals) && tty.size() > terminals.size() &&
        tty.substr(terminals.size()).find_first_not_of("0123456789") == std::string_view::npos &&
        ::stat(window.paneTty.c_str(), &terminal) == 0 && terminal.st_uid == ::getuid())
        signs.writtenAt = static_cast<std::int64_t>(terminal.st_mtime);
    return signs;
}

std::optional<std::string> TmuxAgentWindows::shownText(const std::string& id) const {
    if (!isWindowId(id)) return std::nullopt;
    // No -e: the text without escape sequences.
    const auto result = BoundedRun::run(
        tmux({"capture-pane", "-p", "-J", "-S", std::to_string(-historyLines), "-t", id}), tmuxBound);
    if (!result || result->exitStatus != 0) return std::nullopt;
    return result->output;
}

AgentWindows::Result TmuxAgentWindows::typeLine(const std::string& id, const std::string& text) {
    if (!isWindowId(id)) return Result::failed("no such window: " + id);
    std::vector<std::string> arguments;
    if (const auto keys = literalKeys(text); !keys.empty())
        arguments = {"send-keys", "-l", "-t", id, "--", keys, ";"};
    arguments.insert(arguments.end(), {"send-keys", "-t", id, "Enter"});
    return run(std::move(arguments));
}

AgentWindows::Result TmuxAgentWindows::interrupt(const std::string& id) {
    if (!isWindowId(id)) return Result::failed("no such window: " + id);
    return run({"send-keys", "-t", id, "C-c"});
}

std::optional<ProgramLine> TmuxAgentWindows::attachLine(const std::string& id) const {
    if (!isWindowId(id)) return std::nullopt;
    const auto found = BoundedRun::run(tmux({"display-message", "-p", "-t", id, "#{window_id}"}), tmuxBound);
    if (!found || found->exitStatus != 0 || found->output != id + "\n") return std::nullopt;
    const auto name = attachingSessionName();
    // The trailing ":" makes each target a session, not a window or pane of that name.
    return tmux({"new-session", "-t", "=" + std::string(TmuxTerminalProgram::session), "-s", name, ";",
                 "set-option", "-t", "=" + name + ":", "destroy-unattached", "on", ";", "select-window", "-t",
                 "=" + name + ":" + id});
}

} // namespace ovramac
