#pragma once

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ovramac::testing {

// A home folder whose shell start-up files, as a new user has them, put the folder of a stub
// agent on PATH: only ~/.bashrc after Debian's "not interactive: return" guard (sourced by
// ~/.profile, as Debian's is), ~/.zshrc, fish's config.fish, and ~/.profile for other shells.
// HOME points at it while it lives. The stub `claude` records its folder and arguments.
class ShellHome {
public:
    ShellHome() {
        std::filesystem::create_directories(m_dir / "agents/bin");
        std::filesystem::create_directories(m_dir / ".config/fish");
        write(".profile", "if [ -n \"$BASH_VERSION\" ]; then\n"
                          "    if [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n"
                          "else\n"
                          "    PATH=\"$HOME/agents/bin:$PATH\"\n"
                          "fi\n");
        write(".bashrc", "# If not running interactively, don't do anything\n"
                         "case $- in\n    *i*) ;;\n      *) return;;\nesac\n"
                         "export PATH=\"$HOME/agents/bin:$PATH\"\n");
        write(".zshrc", "export PATH=\"$HOME/agents/bin:$PATH\"\n");
        write(".config/fish/config.fish",
              "if status is-interactive\n    set -gx PATH $HOME/agents/bin $PATH\nend\n");
        write("agents/bin/claude",
              "#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
              "done; } > \"$HOME/record.part\" && mv \"$HOME/record.part\" \"$HOME/record\"\n");
        ::chmod((m_dir / "agents/bin/claude").c_str(), 0755);
        m_environment.set("HOME", m_dir.path());
        for (const char* name : {"XDG_CONFIG_HOME", "ZDOTDIR", "ENV", "BASH_ENV", "TMUX"})
            m_environment.set(name, std::nullopt);
    }
    ShellHome(const ShellHome&) = delete;
    ShellHome& operator=(const ShellHome&) = delete;

    const std::string& path() const { return m_dir.path(); }
    std::string operator/(const std::string& relative) const { return m_dir / relative; }
    std::string agents() const { return m_dir / "agents/bin"; }
    // What the stub agent recorded: its folder, then each argument, each ended by a NUL.
    std::string recordFile() const { return m_dir / "record"; }

    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Adds to a start-up file.
    void append(const std::string& relative, const std::string& text) {
        std::ofstream(m_dir / relative, std::ios::app) << text;
    }

private:
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(m_dir / relative) << text;
    }

    TempDir m_dir;
    ScopedEnvironment m_environment;
};

// The record a stub agent leaves when it ran in `folder` with `arguments`.
inline std::string agentRecord(const std::string& folder, const std::vector<std::string>& arguments) {
    std::string record = folder + '\0';
    for (const auto& argument : arguments)
        record += argument + '\0';
    return record;
}

} // namespace ovramac::testing
