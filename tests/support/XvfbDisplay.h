#pragma once

#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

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
        // Xvfb picks a free display itself and says which: choosing one here races the other
        // tests starting displays at the same moment, and the loser ends up on the winner's.
        char chosen[] = "/tmp/ovramac-display-XXXXXX";
        const int fd = ::mkstemp(chosen);
        if (fd < 0) return;
        ::close(fd);
        const std::string said = chosen;
        m_server = m_processes.startOwned(
            {"/bin/sh",
             {"-c", "exec /usr/bin/Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>\"$0\"", said}},
            StandardInput::inherited);
        const auto number = [&] {
            const auto text = PosixFileSystem().readFile(said).value_or("");
            return text.ends_with('\n') ? text.substr(0, text.size() - 1) : std::string();
        };
        if (!m_server ||
            !eventually([&] { return !number().empty() || !m_server->isRunning(); },
                        std::chrono::seconds(20)) ||
            !m_server->isRunning())
            m_server.reset();
        else
            m_name = ":" + number();
        std::filesystem::remove(said);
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
