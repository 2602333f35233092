#pragma once

#include "ovramac/platform/ProgramLine.h"

#include <string>

namespace ovramac {

// A POSIX shell line run the way a new Terminal window runs what is typed into it: in the user's
// shell, started as an interactive login shell, so that PATH from its start-up files applies. The
// line is handed over as an argument of its own and never spliced into another script.
class LoginShellCommand {
public:
    // `shell` is the user's login shell; empty means /bin/sh.
    explicit LoginShellCommand(std::string shell);

    // The line, then an interactive shell in its place, as a terminal window keeps one open.
    ProgramLine thenInteractive(const std::string& line) const;
    // The line alone; the shell ends with it.
    ProgramLine only(const std::string& line) const;
    // `line` in the login shell with nothing after it, the terminal the standard input of the line
    // alone: the shell itself reads /dev/null, so nothing typed for the line's program reaches the
    // shell, even where an interrupt or an error sends an interactive shell back to its prompt
    // (dash does, with -c).
    ProgramLine lineAlone(const std::string& line) const;
    // The shell alone, as a login shell: interactive on the terminal it is given.
    ProgramLine loginOnly() const { return {m_shell, {"-l"}}; }

    const std::string& shell() const { return m_shell; }

    // The user's login shell from the user database; /bin/sh when it has none or it refuses logins.
    static std::string userShell();

private:
    enum class After { interactiveShell, nothing, nothingWithTerminalForTheLine };
    ProgramLine line(const std::string& line, After after) const;

    std::string m_shell;
};

} // namespace ovramac
