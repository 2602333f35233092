#pragma once

#include "ovramac/platform/PosixProcessRunner.h"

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
        for (const auto* folder : {"run", ".config", ".ovra"})
            std::filesystem::create_directories(home / folder);
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    }

    // The environment the app sees, set for the children this process starts.
    void enter() {
        m_environment.set("HOME", home.path());
        m_environment.set("XDG_RUNTIME_DIR", home / "run");
        m_environment.set("XDG_CONFIG_HOME", home / ".config");
        // Buses that are not there: the app never reaches the machine's own.
        m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home / "run/no-system-bus");
        m_environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home / "run/no-session-bus");
    }

    static std::string binary() { return OVRAMAC_BINARY; }

    TempDir home;

private:
    ScopedEnvironment m_environment;
};

} // namespace ovramac::testing
