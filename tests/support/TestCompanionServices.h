#pragma once

#include "ovramac/app/CompanionServices.h"
#include "ovramac/platform/ChildKeepAwakeHolder.h"
#include "ovramac/platform/FreedMemory.h"
#include "ovramac/platform/MacTerminalProgram.h"
#include "ovramac/platform/QtSettingsStore.h"

#include "RecordingNotifier.h"
#include "RecordingProcessRunner.h"
#include "ScriptedFolderPicker.h"
#include "ScriptedProcessListing.h"
#include "TestFileSystem.h"
#include "TestLoopClock.h"

#include <QNetworkAccessManager>
#include <chrono>
#include <string>
#include <vector>

namespace ovramac::testing {

// The state object's services for tests, benchmarks and helper programs, all in `home`: the real
// file system with that home, a settings file there, programs started through `runner` (recorded,
// none started, unless another is given), the ps listing and a keep-awake child through that
// runner, the macOS terminal line, a scripted folder picker, recorded notifications and short
// pauses. Point a piece elsewhere before asking for services().
class TestCompanionServices {
public:
    explicit TestCompanionServices(const std::string& home, ProcessRunner* runner = nullptr)
        : fileSystem(home), runner(runner ? *runner : processes),
          settings(QString::fromStdString(home + "/settings.ini")) {}

    CompanionServices services() {
        return {fileSystem,      runner,
                *listing,        terminal,
                *keepAwake,      settings,
                picker,          network,
                timing,          clock,
                shellSearchPath, wakeNotice,
                &notifier,       &FreedMemory::returnToSystem};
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
    QtSettingsStore settings;
    ScriptedFolderPicker picker;
    QNetworkAccessManager network;
    LoopTiming timing{std::chrono::milliseconds(30), std::chrono::milliseconds(60),
                      std::chrono::milliseconds(2000)};
    TestLoopClock clock;
    std::vector<std::string> shellSearchPath;
};

} // namespace ovramac::testing
