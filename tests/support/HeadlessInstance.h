#pragma once

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "AppUnderTest.h"
#include "ProcessTable.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ovramac::testing {

// What one run of a program said and how it ended.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// The real ovramac binary without a display at all, in a home of its own: `run` runs its command
// line there, `start` runs an instance in the background.
class HeadlessInstance {
public:
    HeadlessInstance() { app.enter(); }
    ~HeadlessInstance() {
        if (const auto id = pid(); id > 0 && !exited()) ::kill(id, SIGKILL);
        if (m_shell) m_shell->terminate();
    }
    HeadlessInstance(const HeadlessInstance&) = delete;
    HeadlessInstance& operator=(const HeadlessInstance&) = delete;

    // `prefix` goes before the program: more `env` arguments, or another program to run it.
    Ran run(const std::vector<std::string>& arguments, const std::string& prefix = "",
            const std::string& binary = AppUnderTest::binary()) const {
        std::string line = "cd " + shellQuoted(app.home.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                           prefix + " " + shellQuoted(binary);
        for (const auto& argument : arguments)
            line += " " + shellQuoted(argument);
        const auto out = app.home / "ran.out";
        const auto err = app.home / "ran.err";
        line += " > " + shellQuoted(out) + " 2> " + shellQuoted(err) + " < /dev/null";
        const int status = std::system(line.c_str());
        PosixFileSystem files;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, files.readFile(out).value_or(""),
                files.readFile(err).value_or("")};
    }

    // Starts `ovramac --headless` (and `extra` arguments); true once it answers its command line.
    bool start(const std::vector<std::string>& extra = {}, const std::string& prefix = "") {
        std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY " + prefix + " " +
                           shellQuoted(AppUnderTest::binary()) + " --headless";
        for (const auto& argument : extra)
            line += " " + shellQuoted(argument);
        line += " > " + shellQuoted(stdoutPath) + " 2> " + shellQuoted(stderrPath) +
                " < /dev/null & echo $! > " + shellQuoted(pidPath) + "; wait $!; echo $? > " +
                shellQuoted(statusPath);
        m_shell = m_processes.startOwned({"/bin/sh", {"-c", line}}, StandardInput::inherited);
        return m_shell && eventually([&] { return pid() > 0; }, std::chrono::seconds(10)) && answers(prefix);
    }
    bool answers(const std::string& prefix = "") const {
        return eventually(
                   [&] {
                       const auto ran = run({"status"}, prefix);
                       return exited() || (ran.status == 0 && ran.out.starts_with("OvraMac: running"));
                   },
                   std::chrono::seconds(20)) &&
               !exited();
    }

    pid_t pid() const {
        const auto text = PosixFileSystem().readFile(pidPath).value_or("");
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
    bool exited() const { return std::filesystem::exists(statusPath); }
    // The instance's exit status once it has ended; -1 when it does not end in time.
    int awaitExit(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        if (!eventually(
                [&] { return exited() && !PosixFileSystem().readFile(statusPath).value_or("").empty(); },
                limit))
            return -1;
        return std::stoi(PosixFileSystem().readFile(statusPath).value_or("-1"));
    }
    std::string output() const { return PosixFileSystem().readFile(stdoutPath).value_or(""); }
    std::string errors() const { return PosixFileSystem().readFile(stderrPath).value_or(""); }

    // The instance's own children that are still alive.
    std::vector<pid_t> children() const {
        std::vector<pid_t> pids;
        for (const auto& p : processTable())
            if (p.parent == pid() && p.state != 'Z') pids.push_back(p.pid);
        return pids;
    }

    AppUnderTest app;
    const std::string stdoutPath = app.home / "instance.out";
    const std::string stderrPath = app.home / "instance.err";
    const std::string pidPath = app.home / "instance.pid";
    const std::string statusPath = app.home / "instance.status";

private:
    PosixProcessRunner m_processes;
    std::unique_ptr<ChildProcess> m_shell;
};

} // namespace ovramac::testing
