#pragma once

#include "ovramac/platform/AgentLabels.h"
#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/ProgramLine.h"
#include "ovramac/platform/TerminalMode.h"
#include "ovramac/platform/TerminalOpenResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovramac {

// Variables and their values, in the order they are set.
using Environment = std::vector<std::pair<std::string, std::string>>;

// What a new terminal window is opened for.
struct TerminalWindow {
    // The project's name, for forms that name their windows.
    std::string name;
    // The folder the line changes into.
    std::string folder;
    // The shell command line to run there.
    std::string commandLine;
    // Where the user chose to have it opened, as the setting stood when the launch was asked for.
    TerminalMode mode = TerminalMode::automatic;
    // The tool's display name ("Claude Code"), for forms that title their windows.
    std::string toolName;
    // Set when the phone follows the agent: it runs in a labelled tmux window, which a terminal
    // window, where one is asked for, shows.
    std::optional<AgentLabels> follow = {};
    // Set for the line's agent alone, and only where the phone follows it. Secrets among them: they
    // reach the line's shell in a file of the user's own, never as an argument of any program.
    Environment privateEnvironment = {};
};

// How this platform opens a new terminal window that runs a shell command line.
class TerminalProgram {
public:
    virtual ~TerminalProgram() = default;

    // The program to start for it; nothing when no terminal is available.
    virtual std::optional<ProgramLine> invocation(const std::string& commandLine) const = 0;

    // Opens the window. This form starts `invocation` and does not wait: opened says only that it
    // started. Forms that can tell whether the window opened say that instead.
    virtual TerminalOpenResult open(const TerminalWindow& window, ProcessRunner& processes) const {
        const auto line = invocation(window.commandLine);
        if (!line) return TerminalOpenResult::terminalFailed(std::string(noTerminal));
        auto started = processes.startDetached(*line);
        if (!started) return notStarted(*line, std::move(started));
        return TerminalOpenResult::opened();
    }

    // What a terminal program that did not start says of it.
    static TerminalOpenResult notStarted(const ProgramLine& line, StartResult started) {
        auto failed = TerminalOpenResult::terminalFailed(std::move(started.error));
        if (started.programMissing) return std::move(failed).missing(line.program);
        return failed;
    }

    // The reason given when no terminal program is there to start.
    static constexpr std::string_view noTerminal = "no terminal emulator is installed";
};

} // namespace ovramac
