#include "ovramac/platform/linux/TmuxTerminalProgram.h"

#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/linux/LaunchLineFile.h"
#include "ovramac/platform/linux/TmuxAgentWindows.h"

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

std::string TmuxTerminalProgram::argument(std::string text) {
    if (text.ends_with(';')) text.insert(text.size() - 1, 1, '\\');
    return text;
}

TmuxTerminalProgram::TmuxTerminalProgram(std::string shell, ProgramLine tmux)
    : m_shell(std::move(shell)), m_tmux(std::move(tmux)) {
    // A service started without a locale would have tmux show every byte past ASCII as "_".
    m_tmux.arguments.insert(m_tmux.arguments.begin(), "-u");
}

ProgramLine TmuxTerminalProgram::tmux(std::vector<std::string> arguments,
                                      const TerminalWindow& window) const {
    ProgramLine line = m_tmux;
    line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
    if (!window.name.empty())
        line.arguments.insert(line.arguments.end(), {"-n", argument(windowName(window.name))});
    if (!window.folder.empty())
        line.arguments.insert(line.arguments.end(), {"-c", argument(formatEscaped(window.folder))});
    // Several words after "--" are run as they are, with no shell of tmux's in between.
    const auto shell = m_shell.thenInteractive(window.commandLine);
    line.arguments.push_back("--");
    line.arguments.push_back(argument(shell.program));
    for (const auto& word : shell.arguments)
        line.arguments.push_back(argument(word));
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
    if (result->exitStatus != 0) return TerminalOpenResult::tmuxRefused(refusal(result));
    auto opened = TerminalOpenResult::opened();
    // A window asked to print its id (-P) prints only that.
    if (const auto id = result->output.substr(0, result->output.find('\n')); TmuxAgentWindows::isWindowId(id))
        opened.windowId = id;
    return opened;
}

TerminalOpenResult TmuxTerminalProgram::labelled(TerminalOpenResult opened, const AgentLabels& labels) const {
    if (opened.windowId.empty())
        return TerminalOpenResult::tmuxRefused("tmux did not say which window it opened");
    ProgramLine labelling = m_tmux;
    const auto options = TmuxAgentWindows::labelling(opened.windowId, labels);
    labelling.arguments.insert(labelling.arguments.end(), options.begin(), options.end());
    auto result = run(labelling);
    if (result) return opened;
    // An agent that cannot be followed is not left running as though it were.
    ProgramLine kill = m_tmux;
    kill.arguments.insert(kill.arguments.end(), {"kill-window", "-t", opened.windowId});
    run(kill);
    return result;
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
    // The pane records when the line ended, whether or not the app runs then; the interactive
    // shell still follows.
    if (window.follow) shown.commandLine = TmuxAgentWindows::recordingFinish(window.commandLine, m_tmux);
    std::string handedOver;
    if (shown.commandLine.size() > longestLineInArguments) {
        const auto file = LaunchLineFile::write(shown.commandLine);
        if (file.path.empty())
            return TerminalOpenResult::tmuxRefused("couldn\u2019t hand the command over: " + file.error);
        handedOver = file.path;
        shown.commandLine = LaunchLineFile::readingLine(file.path);
    }

    // The window's id: for labelling a followed window, and for attaching to any window later.
    const std::vector<std::string> printId{"-P", "-F", "#{window_id}"};
    auto withId = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), printId.begin(), printId.end());
        return arguments;
    };
    const auto newWindow = tmux(withId({"new-window", "-t", sessionTarget() + ":"}), shown);
    auto opened = TerminalOpenResult::opened();
    if (*found->exitStatus == 0) {
        opened = run(newWindow);
    } else {
        // The session is created detached, with this window as its first. Should another launch have
        // created it in between, the window goes into that one.
        opened = run(tmux(withId({"new-session", "-d", "-s", std::string(session)}), shown));
        if (!opened) {
            if (auto intoOther = run(newWindow)) opened = std::move(intoOther);
        }
    }
    if (opened && window.follow) opened = labelled(std::move(opened), *window.follow);
    // No shell of a window that did not open will read the file.
    if (!opened && !handedOver.empty()) ::unlink(handedOver.c_str());
    return opened;
}

} // namespace ovramac
