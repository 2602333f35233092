#pragma once

#include "ovramac/platform/AgentProcess.h"
#include "ovramac/platform/AgentWindow.h"
#include "ovramac/platform/ListedPane.h"
#include "ovramac/platform/PaneSigns.h"
#include "ovramac/platform/ProgramLine.h"

#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// The panes of the agents the phone follows, in the terminal multiplexer that runs them (tmux):
// listing them, telling their agent's process, reading what they show, typing into them and
// attaching to them. Reading, typing and interrupting target one pane, never a window.
class AgentWindows {
public:
    // How one action on the multiplexer ended: done, or why not, in its own words.
    struct Result {
        bool done = false;
        std::string error;

        explicit operator bool() const { return done; }
        static Result ok() { return {true, {}}; }
        static Result failed(std::string why) { return {false, std::move(why)}; }
    };

    struct Listing {
        // Each pane of the multiplexer once, whatever sessions show it.
        std::vector<ListedPane> panes;
        // Empty when the multiplexer answered (no server running is an empty list, not an error).
        std::string error;
    };

    virtual ~AgentWindows() = default;

    // False where the multiplexer is not installed: nothing can be followed.
    virtual bool isAvailable() const = 0;
    virtual Listing list() const = 0;
    // The text the pane `paneId` shows, without escape sequences; nothing when it cannot be read.
    virtual std::optional<std::string> shownText(const std::string& paneId) const = 0;
    // The agent of `window` now, as the system tells it. `known` is the process found before for
    // it: once found, the agent is that process and no other, and it has ended once that is gone.
    virtual AgentProcess process(const AgentWindow& window, const AgentProcess* known) const {
        static_cast<void>(window);
        static_cast<void>(known);
        return {AgentProcess::State::ended};
    }
    // What the system tells of the window's pane now, without asking tmux; nothing where it cannot
    // tell, and only a listing says.
    virtual std::optional<PaneSigns> signs(const AgentWindow& window) const {
        static_cast<void>(window);
        return std::nullopt;
    }
    // Types `text` into the pane `paneId` as literal keys, then Enter.
    virtual Result typeLine(const std::string& paneId, const std::string& text) = 0;
    // Sends an interrupt (Ctrl-C) to the pane.
    virtual Result interrupt(const std::string& paneId) = 0;
    // Starts the user's interactive shell in `folder` in place of the ended program of the pane,
    // with a terminal of its own, so that nothing typed before reaches it.
    virtual Result openShell(const std::string& paneId, const std::string& folder) {
        static_cast<void>(paneId);
        static_cast<void>(folder);
        return Result::failed("tmux is not installed");
    }
    // A program that attaches a terminal to the window, in a session of its own that shows it,
    // so that two terminals never mirror each other; nothing when there is no such window.
    virtual std::optional<ProgramLine> attachLine(const std::string& id) const = 0;

    // Where there is no multiplexer: nothing is available, listed or done.
    static AgentWindows& none();
};

inline AgentWindows& AgentWindows::none() {
    class None final : public AgentWindows {
    public:
        bool isAvailable() const override { return false; }
        Listing list() const override { return {}; }
        std::optional<std::string> shownText(const std::string&) const override { return std::nullopt; }
        Result typeLine(const std::string&, const std::string&) override { return unavailable(); }
        Result interrupt(const std::string&) override { return unavailable(); }
        std::optional<ProgramLine> attachLine(const std::string&) const override { return std::nullopt; }

    private:
        static Result unavailable() { return Result::failed("tmux is not installed"); }
    };
    static None windows;
    return windows;
}

} // namespace ovramac
