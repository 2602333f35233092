#pragma once

#include <optional>
#include <string>

namespace ovramac {

// What one start of the program was asked to do, from its arguments.
struct AppCommand {
    enum class Verb {
        run,
        help,
        version,
        status,
        listProjects,
        addProject,
        removeProject,
        setDefaultTool,
        set,
        launch,
        quit,
        agents,
        attach,
        connect
    };

    Verb verb = Verb::run;
    bool headless = false; // run: no tray, no display
    bool verbose = false;  // run: a line per status change and per launch
    bool json = false;     // status, projects list, agents
    std::string project;   // addProject: the folder; removeProject, setDefaultTool, launch: a name or id
    std::string tool;      // a tool id, empty when none was given
    std::string setting;   // set: keep-awake, keep-awake-only-while-active, voice-launcher, terminal
    std::string value;     // set: on or off; auto, window or tmux for the terminal
    std::optional<std::string> prompt; // launch: absent differs from empty
    std::string url;                   // connect: the server address; the key never comes as an argument
    std::string topic;                 // help: the verb whose usage is asked for, empty for all of them

    bool operator==(const AppCommand&) const = default;
};

} // namespace ovramac
