#include "ovramac/platform/linux/LoginShellCommand.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/posix/UserRecord.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ovramac {
namespace {

// Shells that read POSIX syntax and take -l and -i like sh.
constexpr std::array<std::string_view, 12> posixShells{
    "sh", "dash", "bash", "zsh", "ksh", "ksh93", "mksh", "lksh", "oksh", "ash", "yash", "posh",
};

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Fish's single quotes: only a backslash and a single quote need one.
std::string fishQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

} // namespace

LoginShellCommand::LoginShellCommand(std::string shell)
    : m_shell(shell.empty() ? "/bin/sh" : std::move(shell)) {}

ProgramLine LoginShellCommand::thenInteractive(const std::string& line) const {
    return this->line(line, After::interactiveShell);
}

ProgramLine LoginShellCommand::only(const std::string& line) const {
    return this->line(line, After::nothing);
}

ProgramLine LoginShellCommand::lineAlone(const std::string& line) const {
    return this->line(line, After::nothingWithTerminalForTheLine);
}

ProgramLine LoginShellCommand::line(const std::string& line, After after) const {
    const bool thenInteractive = after == After::interactiveShell;
    const auto name = baseName(m_shell);
    if (name == "fish") {
        // Fish reads its own syntax, not the line's: sh runs the line with the environment fish's
        // start-up files exported.
        std::string script = "/bin/sh -c $argv[1]";
        // An interrupt would end fish's script, and the window with it, unless fish handles it.
        if (thenInteractive)
            script = "function __ovramac_interrupted --on-signal SIGINT\nend\n" + script + "\nexec " +
                     fishQuoted(m_shell) + " -i";
        return {m_shell, {"-l", "-i", "-c", script, line}};
    }
    const bool posix = std::find(posixShells.begin(), posixShells.end(), name) != posixShells.end();
    // A shell of another syntax (csh, nu, ...) still gets the line from a login sh, which reads
    // ~/.profile, and is itself what stays in the window.
    const std::string runner = posix ? m_shell : "/bin/sh";
    std::string script = "eval \"$1\"";
    if (thenInteractive) script += "\nexec " + shellQuoted(m_shell) + " -i";
    // Fish never reads its terminal after -c, and the sh it hands the line to is not interactive;
    // these shells may.
    if (after == After::nothingWithTerminalForTheLine) script = "exec 3<&0 </dev/null\neval \"$1\" <&3 3<&-";
    return {runner, {"-l", "-i", "-c", script, runner, line}};
}

std::string LoginShellCommand::userShell() {
    const auto user = UserRecord::ofCurrentUser();
    if (!user || user->shell.empty()) return "/bin/sh";
    const std::string& shell = user->shell;
    const auto name = baseName(shell);
    if (name == "nologin" || name == "false" || ::access(shell.c_str(), X_OK) != 0) return "/bin/sh";
    return shell;
}

} // namespace ovramac
