#pragma once

#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/FakeOvraServer.h"
#include "fakes/FakePhone.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessTable.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace ovramac::testing {

// The real agent programs the real agents stage installed: the "name=path" lines of the file
// OVRAMAC_AGENT_PROGRAMS names (scripts/agents writes it). Empty outside that stage.
inline std::map<std::string, std::string> installedAgentPrograms() {
    std::map<std::string, std::string> programs;
    const char* file = std::getenv("OVRAMAC_AGENT_PROGRAMS");
    if (!file) return programs;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            programs[line.substr(0, equals)] = line.substr(equals + 1);
    return programs;
}

// The scripted model server (tests/agents/model_server.py) on 127.0.0.1, its port and request
// log in `folder`.
class ModelServer {
public:
    explicit ModelServer(std::string folder) : m_folder(std::move(folder)) {
        std::filesystem::create_directories(m_folder);
        m_process = PosixProcessRunner().startOwned(
            {"/usr/bin/python3", {OVRAMAC_MODEL_SERVER, m_folder + "/port", m_folder + "/requests.log"}},
            StandardInput::heldOpenByUs);
        eventually([&] { return std::filesystem::exists(m_folder + "/port"); }, std::chrono::seconds(30));
        m_port = std::atoi(PosixFileSystem().readFile(m_folder + "/port").value_or("0").c_str());
    }
    ~ModelServer() {
        if (m_process) m_process->terminate();
    }
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;

    bool started() const { return m_port > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The model turns asked for so far, oldest first: each has "script" (["tool", command] or
    // ["text", reply]) and "remembers" (whether it carried a first turn's word "kumquat").
    std::vector<nlohmann::json> turns() const {
        std::vector<nlohmann::json> turns;
        std::istringstream log(PosixFileSystem().readFile(m_folder + "/requests.log").value_or(""));
        for (std::string line; std::getline(log, line);) {
            auto request = nlohmann::json::parse(line, nullptr, false);
            if (request.is_object() && request["script"].is_array()) turns.push_back(std::move(request));
        }
        return turns;
    }

private:
    std::string m_folder;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};

// One OvraMac instance, headless with follow on, for all the cases of one agent program: its
// phone on a fake Ovra server, its own tmux, its scripted model server, and a private home where
// the program is installed and set up as a person would have it.
class RealAgentWorld {
public:
    // The approved projects, each a folder in the home.
    RealAgentWorld(const RealAgentWorld&) = delete;
    RealAgentWorld& operator=(const RealAgentWorld&) = delete;
    // Some programs leave processes of their own behind their terminal (Codex a daemon, Gemini
    // CLI node children): whatever still runs in or from this home is ended with it.
    ~RealAgentWorld() {
        if (const auto id = instance.pid(); id > 0 && !instance.exited()) ::kill(id, SIGTERM);
        tmux({"kill-server"});
        for (const auto signal : {SIGTERM, SIGKILL}) {
            const auto left = leftInHome();
            for (const auto pid : left)
                ::kill(pid, signal);
            if (left.empty() || eventually([&] { return leftInHome().empty(); }, std::chrono::seconds(5)))
                break;
        }
    }

    explicit RealAgentWorld(const std::vector<std::string>& projects) {
        std::vector<ApprovedProject> approved;
        for (const auto& name : projects) {
            std::filesystem::create_directories(home(name));
            approved.push_back({std::to_string(approved.size() + 1), name, home(name), "claude"});
        }
        PosixFileSystem files;
        ProjectsFile::save(home(".ovra/mac-projects.json"), approved, files, false);
        instance.app.writeConfig(server.url());
    }

    std::string home(const std::string& relative) const { return instance.app.home / relative; }
    std::string read(const std::string& relative) const {
        return PosixFileSystem().readFile(home(relative)).value_or("");
    }
    void write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(home(relative)).parent_path());
        std::ofstream(home(relative)) << text;
    }
    // `program` installed where the app looks for agent programs, under `name`.
    void install(const std::string& name, const std::string& program) const {
        std::filesystem::create_directories(home(".local/bin"));
        std::filesystem::create_symlink(program, home(".local/bin/" + name));
    }

    // Follow on, and the instance answering its command line.
    bool start() {
        const auto on = instance.run({"set", "follow", "on"});
        return on.status == 0 && model.started() && instance.start();
    }

    // The state `ovramac agents --json` gives the newest agent in `project`; empty for none.
    std::string stateOf(const std::string& project) const {
        const auto listed = nlohmann::json::parse(instance.run({"agents", "--json"}).out, nullptr, false);
        std::string state;
        if (listed.is_array())
            for (const auto& agent : listed)
                if (agent.value("project", "") == project) state = agent.value("state", "");
        return state;
    }

    // What the app's tmux server (the test's own) says.
    std::string tmux(const std::vector<std::string>& arguments) const {
        std::vector<std::string> line{"-u"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return PosixProcessRunner().readOutput({"/usr/bin/tmux", line}).value_or("");
    }
    // The pane of the newest agent in `project`; empty when there is none.
    std::string paneOf(const std::string& project) const {
        std::istringstream panes(tmux({"list-panes", "-a", "-F", "#{pane_id} #{window_name}"}));
        std::string found;
        for (std::string line; std::getline(panes, line);)
            if (line.ends_with(" " + project)) found = line.substr(0, line.find(' '));
        return found;
    }
    std::string screenOf(const std::string& project) const {
        const auto pane = paneOf(project);
        return pane.empty() ? "" : tmux({"capture-pane", "-p", "-t", pane});
    }
    bool awaitScreen(const std::string& project, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        return eventually([&] { return screenOf(project).find(text) != std::string::npos; }, limit);
    }
    bool awaitGone(const std::string& project, const std::string& text,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return eventually([&] { return screenOf(project).find(text) == std::string::npos; }, limit);
    }
    // Keys pressed at the desk in the agent's pane: literal text, or a key name with `named`.
    void press(const std::string& project, const std::string& keys, bool named = false) const {
        if (named)
            tmux({"send-keys", "-t", paneOf(project), keys});
        else
            tmux({"send-keys", "-t", paneOf(project), "-l", keys});
    }
    // What a program needs from the person at the desk once started, the model asked `asked`
    // times before; true when it is ready.
    bool launched(const std::string&, std::size_t /*asked*/) { return true; }
    // The person types a task into the agent's prompt. A program still starting may drop keys:
    // the task is typed again until it shows. Keys that come as fast as a paste are taken for one
    // by Codex and Gemini CLI, and an Enter among them for a new line: Enter is pressed again
    // until the model is asked.
    void typeTask(const std::string& project, const std::string& task) const {
        const auto asked = model.turns().size();
        for (int tries = 0; tries < 6; ++tries) {
            press(project, task);
            if (awaitScreen(project, task, std::chrono::seconds(5))) break;
        }
        for (int tries = 0; tries < 10; ++tries) {
            press(project, "Enter", true);
            if (eventually([&] { return model.turns().size() > asked; }, std::chrono::seconds(2))) return;
        }
    }
    // The person closes the agent's window; its program ends with its terminal.
    void closeWindowOf(const std::string& project) const {
        if (const auto pane = paneOf(project); !pane.empty()) tmux({"kill-window", "-t", pane});
    }

    // The processes, other than this one, whose folder, program or command line is in the home.
    std::vector<pid_t> leftInHome() const {
        std::vector<pid_t> left;
        const auto inHome = [&](const std::string& text) {
            return text.find(instance.app.home.path()) != std::string::npos;
        };
        for (const auto& process : processTable()) {
            if (process.pid == ::getpid() || process.state == 'Z') continue;
            const auto proc = "/proc/" + std::to_string(process.pid);
            std::error_code ignored;
            const auto folder = std::filesystem::read_symlink(proc + "/cwd", ignored).string();
            const auto program = std::filesystem::read_symlink(proc + "/exe", ignored).string();
            std::ifstream in(proc + "/cmdline");
            const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (inHome(folder) || inHome(program) || inHome(line)) left.push_back(process.pid);
        }
        return left;
    }

    FakeOvraServer server;
    FakePhone phone{server};
    HeadlessInstance instance;
    ModelServer model{instance.app.home / "model"};
};

} // namespace ovramac::testing
