#pragma once

#include "ovramac/app/LoopClock.h"
#include "ovramac/app/LoopTiming.h"
#include "ovramac/platform/KeepAwakeProgram.h"

class QNetworkAccessManager;

namespace ovramac {

class FileSystem;
class FolderPicker;
class ProcessListing;
class ProcessRunner;
class SettingsStore;
class TerminalProgram;

// Everything the state object reaches the platform through. The app wires the real ones in one
// place; tests pass their own.
struct CompanionServices {
    FileSystem& fileSystem;
    ProcessRunner& processes;
    ProcessListing& processListing;
    const TerminalProgram& terminal;
    KeepAwakeProgram keepAwake;
    SettingsStore& settings;
    FolderPicker& folderPicker;
    QNetworkAccessManager& network;
    LoopTiming timing;
    const LoopClock& clock = LoopClock::real();
};

} // namespace ovramac
