#pragma once

#include "ovramac/app/CompanionServices.h"
#include "ovramac/platform/mac/ChildKeepAwakeHolder.h"
#include "ovramac/platform/mac/MacTerminalProgram.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"
#include "ovramac/platform/posix/FreedMemory.h"
#include "ovramac/platform/posix/SystemRandom.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include "fakes/FakeAgentWindows.h"
#include "fakes/RecordingNotifier.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/ScriptedCommandLookup.h"
#include "fakes/ScriptedFolderPicker.h"
#include "fakes/ScriptedProcessListing.h"
#include "fakes/TestFileSystem.h"
#include "fakes/TestLoopClock.h"

#include <QNetworkAccessManager>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ovramac::testing {

// The state object's services for tests, benchmarks and helper programs, all in `home`: the real
// file system with that home, a settings file there, programs started through `startsThrough`
// (or recorded and none started), the ps listing and a keep-awake child through that same
// runner, the macOS terminal line and applications, a shell that knows every tool, a scripted folder picker,
// recorded notifications and short pauses. Point a piece elsewhere before asking for services().
class TestCompanionServices {
public:
    explicit TestCompanionServices(const std::string& home, ProcessRunner* startsThrough = nullptr)
        : fileSystem(home), runner(startsThrough ? *startsThrough : processes),
          settings(QString::fromStdString(home + "/settings.ini")) {}

    CompanionServices services() {
        return {.fileSystem = fileSystem,
                .processes = runner,
                .processListing = *listing,
                .terminal = terminal,
                .keepAwake = *keepAwake,
                .settings = *settingsStore,
                .folderPicker = picker,
                .network = network,
                .timing = timing,
                .clock = clock,
                .shellSearchPath = shellSearchPath,
                .wakeNotice = wakeNotice,
                .notifier = &notifier,
                .returnFreedMemory = &FreedMemory::returnToSystem,
                .toolFallbacks = fallbacks,
                .commandLookup = commandLookup,
                .readShellSearchPath = readShellSearchPath,
                .agentWindows = agentWindows,

                .loginItem = *loginItem,
                .randomBytes = &SystemRandom::bytes};
    }

    TestFileSystem fileSystem;
    RecordingProcessRunner processes;
    ProcessRunner& runner;
    ScriptedProcessListing processListing{runner};
    ProcessListing* listing = &processListing;
    ChildKeepAwakeHolder childKeepAwake{runner,
                                        {{"/usr/bin/caffeinate", {"-i", "-d"}}, StandardInput::inherited}};
    KeepAwakeHolder* keepAwake = &childKeepAwake;
    WakeNotice* wakeNotice = nullptr;
    RecordingNotifier notifier;
    MacTerminalProgram terminal;
    MacToolFallbacks fallbacks;
    // The user's shell knows every tool unless a test says otherwise.
    ScriptedCommandLookup commandLookup;
    QtSettingsStore settings;
    SettingsStore* settingsStore = &settings;
    ScriptedFolderPicker picker;
    QNetworkAccessManager network;
    // The processes are looked at often: a test waits on what a look finds.
    LoopTiming timing{.afterPoll = std::chrono::milliseconds(30),
                      .withoutConfig = std::chrono::milliseconds(60),
                      .requestTimeout = std::chrono::milliseconds(2000),
                      .closeLooks = std::chrono::milliseconds(30),
                      .idleLooks = std::chrono::milliseconds(60)};
    TestLoopClock clock;
    std::vector<std::string> shellSearchPath;
    // None: the login shell's PATH is the one above, known from the start.
    std::function<std::vector<std::string>()> readShellSearchPath;
    // tmux is there, and no agent is followed unless a test lists one.
    FakeAgentWindows agentWindows;
    // None: starting at login is off and cannot be turned on.
    LoginItem* loginItem = &LoginItem::none();
};

} // namespace ovramac::testing
