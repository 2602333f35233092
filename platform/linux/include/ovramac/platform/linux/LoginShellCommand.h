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

    const std::string& shell() const { return m_shell; }

    // The user's login shell from the user database; /bin/sh when it has none or it refuses logins.
    static std::string userShell();

private:
    ProgramLine line(const std::string& line, bool thenInteractive) const;

    std::string m_shell;
};

} // namespace ovramac
