#pragma once

#include "ovramac/platform/PosixProcessRunner.h"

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
        save("HOME", home.path());
        save("XDG_RUNTIME_DIR", home / "run");
        save("XDG_CONFIG_HOME", home / ".config");
        // Buses that are not there: the app never reaches the machine's own.
        save("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home / "run/no-system-bus");
        save("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home / "run/no-session-bus");
    }
    ~AppUnderTest() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    static std::string binary() { return OVRAMAC_BINARY; }

    TempDir home;

private:
    void save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace ovramac::testing
