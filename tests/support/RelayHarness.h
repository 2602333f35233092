#pragma once

#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "AppUnderTest.h"
#include "ProcessTable.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac::testing {

// The real app and the real relay in a temp home with two approved projects, "web" (claude)
// and "api" (codex), and stub agents on PATH that record their folder, name and arguments.
// Lines written with say() reach the relay as what the phone user said.
class RelayHarness {
public:
    RelayHarness() {
        app.enter();
        const auto bin = app.home / "bin";
        std::filesystem::create_directories(bin);
        for (const auto* tool : {"claude", "codex"}) {
            const auto stub = bin + "/" + tool;
            std::ofstream(stub)
                << "#!/bin/sh\n{ printf '%s\\0' \"$PWD\" \"$(basename \"$0\")\"; for a in \"$@\"; do "
                   "printf '%s\\0' \"$a\"; done; } > \"$OVRAMAC_RECORD.part\" && mv "
                   "\"$OVRAMAC_RECORD.part\" \"$OVRAMAC_RECORD\"\n";
            ::chmod(stub.c_str(), 0755);
        }
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const auto path = bin + ":" + m_savedPath;
        ::setenv("PATH", path.c_str(), 1);
        // Agents start in a login shell, whose /etc/profile sets PATH afresh: the home's own
        // start-up files put the stubs back in front, as a user's do for their tools.
        std::filesystem::create_directories(app.home / ".config/fish");
        for (const auto* file : {".profile", ".zshrc"})
            std::ofstream(app.home / file) << "PATH='" << path << "'; export PATH\n";
        std::ofstream(app.home / ".config/fish/config.fish") << "set -gx PATH " << bin << " $PATH\n";
        ::setenv("OVRAMAC_RECORD", record.c_str(), 1);

        for (const auto* name : {"web", "api"})
            std::filesystem::create_directories(app.home / name);
        PosixFileSystem fileSystem;
        ProjectsFile::save(
            app.home / ".ovra/mac-projects.json",
            {{"1", "web", app.home / "web", "claude"}, {"2", "api", app.home / "api", "codex"}}, fileSystem,
            false);
        ::mkfifo(input.c_str(), 0600);
    }
    ~RelayHarness() {
        if (m_writer >= 0) ::close(m_writer);
        if (ovramac) ovramac->terminate();
        if (relay) relay->terminate();
        // The app ends in its home, which goes with this harness: let it finish first.
        if (ovramac) eventually([&] { return !ovramac->isRunning(); }, std::chrono::seconds(10));
        ::setenv("PATH", m_savedPath.c_str(), 1);
        ::unsetenv("OVRAMAC_RECORD");
    }
    RelayHarness(const RelayHarness&) = delete;
    RelayHarness& operator=(const RelayHarness&) = delete;

    // Starts the relay (port 0: any free one); true once it reads its input.
    bool startRelay(int port = 0) {
        relay = processes.startOwned(
            {"/bin/sh",
             {"-c", "exec '" + std::string(OVRAMAC_RELAY) + "' --port " + std::to_string(port) +
                        " --config '" + app.home / ".ovra/config.json" + "' --input '" + input + "' >> '" +
                        relayLog + "' 2>&1"}},
            StandardInput::inherited);
        if (!relay) return false;
        // Until the relay reads its input nobody can open the pipe for writing.
        if (m_writer >= 0) ::close(m_writer);
        m_writer = -1;
        return eventually([&] {
            m_writer = ::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return m_writer >= 0;
        });
    }
    bool startApp(std::vector<std::string> arguments = {}) {
        ovramac =
            processes.startOwned({AppUnderTest::binary(), std::move(arguments)}, StandardInput::inherited);
        return ovramac != nullptr;
    }

    // The pid of the running app, once it shows in the process table; 0 when it never does.
    pid_t appPid() const {
        pid_t pid = 0;
        eventually([&] {
            const auto pids = liveChildrenNamed("ovramac");
            if (!pids.empty()) pid = pids.front();
            return pid != 0;
        });
        return pid;
    }

    bool say(const std::string& line) {
        const auto text = line + "\n";
        return ::write(m_writer, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    std::string relayOutput() const { return PosixFileSystem().readFile(relayLog).value_or(""); }
    bool relayPrinted(const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        return eventually([&] { return relayOutput().find(text) != std::string::npos; }, limit);
    }
    // What the next stub agent recorded (folder, program, arguments), once it has run.
    std::vector<std::string> awaitRecord(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::vector<std::string> fields;
        if (!eventually([&] { return std::filesystem::exists(record); }, limit)) return fields;
        const auto bytes = PosixFileSystem().readFile(record).value_or("");
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(bytes.substr(start, end - start));
        std::filesystem::remove(record);
        return fields;
    }

    AppUnderTest app;
    PosixProcessRunner processes;
    const std::string record = app.home / "record";
    const std::string input = app.home / "relay-input";
    const std::string relayLog = app.home / "relay.log";
    std::unique_ptr<ChildProcess> relay;
    std::unique_ptr<ChildProcess> ovramac;

private:
    std::string m_savedPath;
    int m_writer = -1;
};

} // namespace ovramac::testing
