#include "ovramac/platform/linux/LinuxTerminalProgram.h"

#include "ovramac/platform/ShellQuoted.h"

#include <array>
#include <vector>

namespace ovramac {
namespace {

// Tried in this order: the system's chosen emulator first, then the common ones.
constexpr std::array<std::string_view, 5> emulators{
    "/usr/bin/x-terminal-emulator", "/usr/bin/gnome-terminal", "/usr/bin/konsole",
    "/usr/bin/xfce4-terminal",      "/usr/bin/xterm",
};

// How an emulator takes the command to run: the flag before it, and whether the command is the
// rest of the argument list or one string.
struct CommandForm {
    std::string_view flag;
    bool asOneString;
};

// Emulators disagree on "-e"; x-terminal-emulator is resolved to the real program first.
CommandForm commandFormOf(std::string_view name) {
    if (name == "gnome-terminal" || name == "mate-terminal" || name == "tilix") return {"--", false};
    if (name == "gnome-terminal.wrapper" || name == "qterminal") return {"-e", true};
    if (name.starts_with("xfce4-terminal") || name == "terminator") return {"-x", false};
    // xterm and its wrappers, konsole, urxvt, alacritty and most others take the rest after -e.
    return {"-e", false};
}

bool isXtermLike(std::string_view name) {
    return name == "xterm" || name == "lxterm" || name == "uxterm";
}

// A title is one argument of its own, never shell text. Control characters become "?", so that no
// name can pass for two lines.
std::string printable(std::string text) {
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// Each emulator's own option for the window title, before the command; none for the others.
std::vector<std::string> titleOptions(std::string_view name, const std::string& title) {
    if (title.empty()) return {};
    if (isXtermLike(name)) return {"-T", title};
    if (name == "gnome-terminal" || name.starts_with("xfce4-terminal")) return {"--title", title};
    if (name == "konsole") {
        // Konsole reads -p as "property=value;property=value" and expands "%" codes in a tab title:
        // neither may come from a name, or a name could set another property.
        std::string safe = title;
        for (auto& c : safe)
            if (c == ';' || c == '%') c = '_';
        return {"-p", "tabtitle=" + safe};
    }
    return {};
}

} // namespace

LinuxTerminalProgram::LinuxTerminalProgram(const FileSystem& fileSystem, std::string shell)
    : m_fileSystem(fileSystem), m_shell(std::move(shell)) {}

std::optional<ProgramLine> LinuxTerminalProgram::invocation(const std::string& commandLine) const {
    return invocation(commandLine, {});
}

std::string LinuxTerminalProgram::title(const TerminalWindow& window) {
    return printable("OvraMac: " + window.name + " - " + window.toolName);
}

TerminalOpenResult LinuxTerminalProgram::open(const TerminalWindow& window, ProcessRunner& processes) const {
    const auto line = invocation(window.commandLine, title(window));
    if (!line) return TerminalOpenResult::terminalFailed(std::string(noTerminal));
    auto started = processes.startSettled(*line, settle);
    if (!started) return notStarted(*line, std::move(started));
    return TerminalOpenResult::opened();
}

std::optional<ProgramLine> LinuxTerminalProgram::invocation(const std::string& commandLine,
                                                            const std::string& title) const {
    for (const auto emulator : emulators) {
        const std::string path(emulator);
        if (!m_fileSystem.isExecutable(path)) continue;
        const auto resolved = m_fileSystem.resolvedPath(path).value_or(path);
        const std::string name = resolved.substr(resolved.rfind('/') + 1);

        // The line runs in the user's login shell; an interactive shell then keeps the window open.
        const auto shell = m_shell.thenInteractive(commandLine);
        ProgramLine line{resolved, {}};
        if (isXtermLike(name)) line.arguments = {"-fa", "Monospace", "-fs", "11"};
        const auto titled = titleOptions(name, title);
        line.arguments.insert(line.arguments.end(), titled.begin(), titled.end());
        const auto form = commandFormOf(name);
        line.arguments.emplace_back(form.flag);
        if (form.asOneString) {
            line.arguments.push_back(shellWords(shell));
        } else {
            line.arguments.push_back(shell.program);
            line.arguments.insert(line.arguments.end(), shell.arguments.begin(), shell.arguments.end());
        }
        return line;
    }
    return std::nullopt;
}

} // namespace ovramac
