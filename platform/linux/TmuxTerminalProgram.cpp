#include "ovramac/platform/linux/TmuxTerminalProgram.h"

#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/LaunchLineFile.h"

#include <chrono>
#include <unistd.h>

namespace ovramac {
namespace {

// tmux answers in milliseconds; a hung server must not hold the app's main thread for long.
constexpr auto tmuxBound = std::chrono::seconds(5);

// tmux expands formats such as #{...} and #(command) in window names and folders: "##" is a "#".
// A run of "#" just before "[" is kept as it stands by tmux (a style is left for the status line
// to read), so such a run is left alone here too.
std::string formatEscaped(std::string_view text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '#') {
            escaped += text[i++];
            continue;
        }
        const auto run = text.find_first_not_of('#', i);
        const auto length = (run == std::string_view::npos ? text.size() : run) - i;
        const bool beforeStyle = run != std::string_view::npos && text[run] == '[';
        escaped.append(beforeStyle ? length : 2 * length, '#');
        i += length;
    }
    return escaped;
}

// A window name is shown in the status line of the user's terminal: no control characters.
std::string windowName(std::string_view name) {
    std::string shown(name);
    for (auto& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
    return formatEscaped(shown);
}

// tmux refuses a command larger than its message size (16 KB, names and folders included): a line
// longer than this goes to the pane's shell as a file. What is left holds the longest folder, its
// "#"s doubled.
constexpr std::size_t longestLineInArguments = 4 * 1024;

// The first line tmux wrote, or what its exit says when it wrote none.
std::string refusal(const std::optional<BoundedRun::Result>& result) {
    if (!result->exitStatus)
        return "tmux did not answer within " + std::to_string(tmuxBound.count()) + " seconds";
    auto line = result->output.substr(0, result->output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (!line.empty()) return line;
    return "tmux exited with status " + std::to_string(*result->exitStatus);
}

std::string sessionTarget() {
    // "=" matches the name exactly, never a session whose name merely starts with it.
    return "=" + std::string(TmuxTerminalProgram::session);
}

} // namespace

TmuxTerminalProgram::TmuxTerminalProgram(std::string shell, ProgramLine tmux)
    : m_shell(std::move(shell)), m_tmux(std::move(tmux)) {
    // A service started without a locale would have tmux show every byte past ASCII as "_".
    m_tmux.arguments.insert(m_tmux.arguments.begin(), "-u");
}

ProgramLine TmuxTerminalProgram::tmux(std::vector<std::string> arguments,
                                      const TerminalWindow& window) const {
    ProgramLine line = m_tmux;
    line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
    if (!window.name.empty()) line.arguments.insert(line.arguments.end(), {"-n", windowName(window.name)});
    if (!window.folder.empty())
        line.arguments.insert(line.arguments.end(), {"-c", formatEscaped(window.folder)});
    // Several words after "--" are run as they are, with no shell of tmux's in between.
    const auto shell = m_shell.thenInteractive(window.commandLine);
    line.arguments.push_back("--");
    line.arguments.push_back(shell.program);
    line.arguments.insert(line.arguments.end(), shell.arguments.begin(), shell.arguments.end());
    return line;
}

std::optional<ProgramLine> TmuxTerminalProgram::invocation(const std::string& commandLine) const {
    return tmux({"new-window", "-t", sessionTarget() + ":"},
                {{}, {}, commandLine, TerminalMode::automatic, {}});
}

TerminalOpenResult TmuxTerminalProgram::run(const ProgramLine& line) const {
    std::string whyNotStarted;
    const auto result = BoundedRun::run(line, tmuxBound, {}, BoundedRun::Errors::inOutput, &whyNotStarted);
    if (!result) return TerminalOpenResult::tmuxRefused(m_tmux.program + ": " + whyNotStarted);
    if (result->exitStatus == 0) return TerminalOpenResult::opened();
    return TerminalOpenResult::tmuxRefused(refusal(result));
}

TerminalOpenResult TmuxTerminalProgram::open(const TerminalWindow& window, ProcessRunner&) const {
    ProgramLine hasSession = m_tmux;
    hasSession.arguments.insert(hasSession.arguments.end(), {"has-session", "-t", sessionTarget()});
    std::string whyNotStarted;
    const auto found =
        BoundedRun::run(hasSession, tmuxBound, {}, BoundedRun::Errors::inOutput, &whyNotStarted);
    if (!found) return TerminalOpenResult::tmuxRefused(m_tmux.program + ": " + whyNotStarted);
    if (!found->exitStatus) return TerminalOpenResult::tmuxRefused(refusal(found));

    auto shown = window;
    std::string handedOver;
    if (window.commandLine.size() > longestLineInArguments) {
        const auto file = LaunchLineFile::write(window.commandLine);
        if (file.path.empty())
            return TerminalOpenResult::tmuxRefused("couldn\u2019t hand the command over: " + file.error);
        handedOver = file.path;
        shown.commandLine = LaunchLineFile::readingLine(file.path);
    }

    const auto newWindow = tmux({"new-window", "-t", sessionTarget() + ":"}, shown);
    auto opened = TerminalOpenResult::opened();
    if (*found->exitStatus == 0) {
        opened = run(newWindow);
    } else {
        // The session is created detached, with this window as its first. Should another launch have
        // created it in between, the window goes into that one.
        opened = run(tmux({"new-session", "-d", "-s", std::string(session)}, shown));
        if (!opened && run(newWindow)) opened = TerminalOpenResult::opened();
    }
    // No shell of a window that did not open will read the file.
    if (!opened && !handedOver.empty()) ::unlink(handedOver.c_str());
    return opened;
}

} // namespace ovramac
