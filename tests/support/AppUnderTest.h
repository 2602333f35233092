#pragma once

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ovramac::testing {

// The real ovramac binary, started with a home, settings and runtime folder of its own.
class AppUnderTest {
public:
    AppUnderTest() {
        for (const auto* folder : {"run", ".config", ".ovra", "tmux"})
            std::filesystem::create_directories(home / folder);
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        std::filesystem::permissions(home / "tmux", std::filesystem::perms::owner_all);
    }
    ~AppUnderTest() {
        // Agents the app opened in tmux ran on a tmux server of this test's own; end it.
        if (m_entered) PosixProcessRunner().readOutput({"/usr/bin/tmux", {"kill-server"}});
    }

    // The environment the app sees, set for the children this process starts.
    void enter() {
        m_environment.set("HOME", home.path());
        m_environment.set("XDG_RUNTIME_DIR", home / "run");
        m_environment.set("XDG_CONFIG_HOME", home / ".config");
        // A tmux server of the test's own, never the user's.
        m_environment.set("TMUX_TMPDIR", home / "tmux");
        m_environment.set("TMUX", std::nullopt);
        m_entered = true;
        // Buses that are not there: the app never reaches the machine's own.
        m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home / "run/no-system-bus");
        m_environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home / "run/no-session-bus");
    }

    static std::string binary() { return OVRAMAC_BINARY; }

    // The running instance's command socket in the runtime folder; empty until it listens.
    std::filesystem::path instanceSocket() const { return instanceSocket(home / "run"); }
    static std::filesystem::path instanceSocket(const std::filesystem::path& runtimeFolder) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder, ignored)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("ovramac-") && name.ends_with(".socket")) return entry.path();
        }
        return {};
    }

    TempDir home;

private:
    ScopedEnvironment m_environment;
    bool m_entered = false;
};

} // namespace ovramac::testing
