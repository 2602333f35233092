#include "ovramac/platform/linux/TmuxTerminalProgram.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/linux/LaunchLineFile.h"
#include "ovramac/platform/linux/PaneProcesses.h"

#include <charconv>
#include <unistd.h>

namespace ovramac {
namespace {

// A window name is shown in the status line of the user's terminal: no control characters.
std::string windowName(std::string_view name) {
    std::string shown(name);
    for (auto& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
    return TmuxCommand::formatEscaped(shown);
}

// tmux refuses a command larger than its message size (16 KB, names and folders included): a line
// longer than this goes to the pane's shell as a file. What is left holds the longest folder, its
// "#"s doubled.
constexpr std::size_t longestLineInArguments = 4 * 1024;

// tmux's refusal in its own words; tmux that did not run because it is not there is said to be missing.
TerminalOpenResult refusedBy(const TmuxCommand& tmux, const TmuxCommand::Result& result) {
    auto refused = TerminalOpenResult::tmuxRefused(result.refusal);
    if (!result.exited && !tmux.isInstalled()) return std::move(refused).missing(tmux.program());
    return refused;
}

// Shell lines that export each variable; names are the app's own, values quoted.
std::string exports(const Environment& environment) {
    std::string lines;
    for (const auto& [name, value] : environment)
        lines += "export " + name + "=" + shellQuoted(value) + "\n";
    return lines;
}

std::string sessionTarget() {
    // "=" matches the name exactly, never a session whose name merely starts with it.
    return "=" + std::string(TmuxTerminalProgram::session);
}

// What a new window printed when asked for "#{window_id} #{pane_id} #{pane_pid}".
void takeIds(TerminalOpenResult& opened, std::string_view printed) {
    printed = printed.substr(0, printed.find('\n'));
    const auto first = printed.find(' ');
    const auto second = printed.find(' ', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) return;
    const auto window = printed.substr(0, first);
    const auto pane = printed.substr(first + 1, second - first - 1);
    const auto pidText = printed.substr(second + 1);
    std::int64_t pid = 0;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (!TmuxCommand::isWindowId(window) || !TmuxCommand::isPaneId(pane) || error != std::errc() ||
        end != pidText.data() + pidText.size())
        return;
    opened.windowId = std::string(window);
    opened.paneId = std::string(pane);
    opened.panePid = pid;
}

} // namespace

TmuxTerminalProgram::TmuxTerminalProgram(std::string shell, ProgramLine tmux)
    : m_shell(std::move(shell)), m_tmux(std::move(tmux)) {}

std::string TmuxTerminalProgram::argument(std::string text) {
    return TmuxCommand::argument(std::move(text));
}

std::string TmuxTerminalProgram::followedLine(const std::string& line, const std::string& token,
                                              std::string_view toolName) {
    // The token is exported by the line itself, after the shell's start-up files: only what the
    // line starts carries it, never a shell a start-up file put in the launch's place. An interrupt
    // of the agent would have some shells (dash) drop the rest of the line: a trap of the shell's
    // own keeps it, and the agent still gets the default action. The pane says when the agent
    // ended itself: tmux 3.3 leaves its own line out when the terminal closes before the exit is in.
    // Programs by their paths: an interactive shell would expand an alias of date or printf.
    return "export " + std::string(PaneProcesses::tokenVariable) + "=" + token + "\ntrap : INT\n" + line +
           "\ntrap - INT\n/usr/bin/printf '\\n%s ended at %s.\\n' " + shellQuoted(std::string(toolName)) +
           " \"$(/bin/date +%H:%M)\"";
}

std::vector<std::string> TmuxTerminalProgram::endedPane() {
    // The pane stays once the agent ends, showing what it printed, and no shell ever reads what
    // was typed for the agent: its terminal goes with it. Its own line says when it ended.
    return {";", "set-option", "-p", "remain-on-exit",        "on",
            ";", "set-option", "-p", "remain-on-exit-format", ""};
}

std::vector<std::string> TmuxTerminalProgram::windowArguments(std::vector<std::string> arguments,
                                                              const TerminalWindow& window,
                                                              const ProgramLine& shell) {
    if (!window.name.empty()) arguments.insert(arguments.end(), {"-n", argument(windowName(window.name))});
    if (!window.folder.empty())
        arguments.insert(arguments.end(), {"-c", argument(TmuxCommand::formatEscaped(window.folder))});
    // Several words after "--" are run as they are, with no shell of tmux's in between.
    arguments.push_back("--");
    arguments.push_back(argument(shell.program));
    for (const auto& word : shell.arguments)
        arguments.push_back(argument(word));
    return arguments;
}

std::optional<ProgramLine> TmuxTerminalProgram::invocation(const std::string& commandLine) const {
    return m_tmux.line(windowArguments({"new-window", "-t", sessionTarget() + ":"},
                                       {{}, {}, commandLine, TerminalMode::automatic, {}},
                                       m_shell.thenInteractive(commandLine)));
}

TerminalOpenResult TmuxTerminalProgram::run(std::vector<std::string> arguments) const {
    const auto result = m_tmux.run(std::move(arguments));
    if (!result) return refusedBy(m_tmux, result);
    auto opened = TerminalOpenResult::opened();
    takeIds(opened, result.output);
    return opened;
}

TerminalOpenResult TmuxTerminalProgram::open(const TerminalWindow& window, ProcessRunner&) const {
    const auto found = m_tmux.run({"has-session", "-t", sessionTarget()});
    // A missing session is created below; tmux that did not run, or hung, refuses the launch.
    if (!found && !found.exited) return refusedBy(m_tmux, found);

    // A followed agent runs in a pane with no shell after it; any other launch leaves the user's
    // interactive shell in its window.
    const bool followed = window.follow.has_value();
    std::string line = window.commandLine;
    // Set by the line itself, from the file: an argument of tmux or of the shell is anyone's to read.
    const bool withSecrets = followed && !window.privateEnvironment.empty();
    if (withSecrets) line = exports(window.privateEnvironment) + line;
    std::string handedOver;
    if (line.size() > longestLineInArguments || withSecrets) {
        const auto file = LaunchLineFile::write(line);
        if (file.path.empty())
            return TerminalOpenResult::tmuxRefused("couldn\u2019t hand the command over: " + file.error);
        handedOver = file.path;
        line = LaunchLineFile::readingLine(file.path);
    }
    if (followed) line = followedLine(line, window.follow->token, window.toolName);
    const auto shell = followed ? m_shell.lineAlone(line) : m_shell.thenInteractive(line);

    // The ids: for following the pane, and for attaching to the window later.
    auto withIds = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-P", "-F", "#{window_id} #{pane_id} #{pane_pid}"});
        auto all = windowArguments(std::move(arguments), window, shell);
        if (followed) {
            const auto ended = endedPane();
            all.insert(all.end(), ended.begin(), ended.end());
        }
        return all;
    };
    const auto newWindow = withIds({"new-window", "-t", sessionTarget() + ":"});
    auto opened = TerminalOpenResult::opened();
    if (found) {
        opened = run(newWindow);
    } else {
        // The session is created detached, with this window as its first. Should another launch have
        // created it in between, the window goes into that one.
        opened = run(withIds({"new-session", "-d", "-s", std::string(session)}));
        if (!opened) {
            if (auto intoOther = run(newWindow)) opened = std::move(intoOther);
        }
    }
    if (opened && followed && opened.paneId.empty()) {
        // Nothing can follow a pane tmux did not name: it is not left running as though it were.
        if (!opened.windowId.empty()) m_tmux.run({"kill-window", "-t", opened.windowId});
        opened = TerminalOpenResult::tmuxRefused("tmux did not say which pane it opened");
    }
    // No shell of a window that did not open will read the file.
    if (!opened && !handedOver.empty()) ::unlink(handedOver.c_str());
    return opened;
}

} // namespace ovramac
