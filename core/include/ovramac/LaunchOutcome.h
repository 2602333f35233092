#pragma once

#include "ovramac/FollowedLaunch.h"
#include "ovramac/LaunchRequest.h"

#include <optional>

#include <string>

namespace ovramac {

// What happened to one launch, and why: decided once, by the launcher, before anyone is told.
// The phone dialogue, the panel, the notification and the command line each render it; none of
// them decides on its own whether it started.
struct LaunchOutcome {
    enum class Kind { started, folderGone, toolMissing, terminalFailed, tmuxRefused };

    Kind kind = Kind::started;
    // Names the tool that starts (or would have).
    LaunchRequest request;
    // The system's own words for a refusal of the terminal or tmux; empty otherwise.
    std::string reason;
    // The tmux window the agent runs in ("@3"), where it runs in one; empty otherwise.
    std::string windowId = {};
    // For a followed launch whose pane opened: what to keep so that it is followed.
    std::optional<FollowedLaunch> followed = {};
    // Why it started in tmux where a terminal window was looked for; empty otherwise.
    std::string inTmuxBecause = {};
    // The program whose absence is the refusal ("tmux"); empty otherwise. Said as not installed,
    // never in the system's words.
    std::string missingProgram = {};

    explicit operator bool() const { return kind == Kind::started; }

    // How this computer tells it, on the panel, in the notification and on the command line:
    // "Started <tool> in <project>" (with where, when that was not where it was looked for), or the
    // sentence of the failure.
    std::string localSentence() const;

    bool operator==(const LaunchOutcome&) const = default;
};

} // namespace ovramac
