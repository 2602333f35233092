#pragma once

#include "ovramac/app/LoopClock.h"
#include "ovramac/app/LoopTiming.h"
#include "ovramac/platform/AgentWindows.h"
#include "ovramac/platform/CommandLookup.h"
#include "ovramac/platform/LoginItem.h"
#include "ovramac/platform/ToolFallbacks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace ovramac {

class FileSystem;
class FolderPicker;
class KeepAwakeHolder;
class Notifier;
class ProcessListing;
class ProcessRunner;
class SettingsStore;
class TerminalProgram;
class WakeNotice;

// Everything the state object reaches the platform through. The app wires the real ones in one
// place; tests pass their own.
struct CompanionServices {
    FileSystem& fileSystem;
    ProcessRunner& processes;
    ProcessListing& processListing;
    const TerminalProgram& terminal;
    KeepAwakeHolder& keepAwake;
    SettingsStore& settings;
    FolderPicker& folderPicker;
    QNetworkAccessManager& network;
    LoopTiming timing;
    const LoopClock& clock = LoopClock::real();
    // The folders of PATH in the user's login shell, looked in for installed tools after the
    // fixed ones.
    std::vector<std::string> shellSearchPath = {};
    // None: no wake notice on this platform; notifications only through the tray.
    WakeNotice* wakeNotice = nullptr;
    Notifier* notifier = nullptr;
    // Gives the memory the process has freed back to the system, after a rare large reply.
    // None: the allocator keeps it.
    std::function<void()> returnFreedMemory = {};
    // What the platform opens for a tool whose command is missing.
    const ToolFallbacks& toolFallbacks = ToolFallbacks::none();
    // Asked at a launch when no folder holds the tool's command.
    const CommandLookup& commandLookup = CommandLookup::none();
    // Reads the login shell's PATH, which the user's start-up files can make slow: run once, off
    // the main thread, after the first request has gone out; a non-empty answer takes the place
    // of shellSearchPath. None: shellSearchPath is all there is.
    std::function<std::vector<std::string>()> readShellSearchPath = {};
    // The tmux windows of the agents the phone follows; none: following is unavailable.
    AgentWindows& agentWindows = AgentWindows::none();
    // Whether the app starts at login; none: it cannot here.
    LoginItem& loginItem = LoginItem::none();
    // Bytes from the platform's random source, for the tokens of followed launches; none: no
    // launch gets a channel of its own.
    std::function<std::vector<std::uint8_t>(std::size_t)> randomBytes = {};
};

} // namespace ovramac
