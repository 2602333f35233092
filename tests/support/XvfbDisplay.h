#pragma once

#include "ovramac/platform/PosixProcessRunner.h"

#include "ProcessTable.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace ovramac::testing {

// A private X server for the test, and DISPLAY pointing at it while it lives.
class XvfbDisplay {
public:
    XvfbDisplay() {
        for (int number = 90 + ::getpid() % 400, tries = 0; tries < 50 && !m_server; ++number, ++tries) {
            const auto socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (std::filesystem::exists(socket) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            m_name = ":" + std::to_string(number);
            m_server = m_processes.startOwned(
                {"/usr/bin/Xvfb", {m_name, "-nolisten", "tcp", "-screen", "0", "1280x800x24"}},
                StandardInput::inherited);
            if (!m_server ||
                !eventually([&] { return std::filesystem::exists(socket) || !m_server->isRunning(); }) ||
                !m_server->isRunning())
                m_server.reset();
        }
        if (m_server) ::setenv("DISPLAY", m_name.c_str(), 1);
    }
    ~XvfbDisplay() {
        if (!m_server) return;
        ::unsetenv("DISPLAY");
        m_server->terminate();
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ready() const { return m_server != nullptr; }
    const std::string& name() const { return m_name; }

private:
    PosixProcessRunner m_processes;
    std::unique_ptr<ChildProcess> m_server;
    std::string m_name;
};

} // namespace ovramac::testing
