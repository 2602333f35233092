// The composition root: the one place that wires the real platform into the state object.

#include "ovramac/app/MacCompanionState.h"

#include "ovramac/platform/PosixFileSystem.h"
#include "ovramac/platform/PosixProcessRunner.h"
#include "ovramac/platform/QtFolderPicker.h"
#include "ovramac/platform/QtSettingsStore.h"

#ifdef __APPLE__
#include "ovramac/platform/MacPrograms.h"
#include "ovramac/platform/MacTerminalProgram.h"
#else
#include "ovramac/platform/LinuxPrograms.h"
#include "ovramac/platform/LinuxTerminalProgram.h"
#endif

#include <QNetworkAccessManager>

namespace ovramac {

MacCompanionState& MacCompanionState::shared() {
    // Function-local statics: built once, on first use, even when several threads ask at once.
    static PosixFileSystem fileSystem;
    static PosixProcessRunner processes;
#ifdef __APPLE__
    static const MacTerminalProgram terminal;
    static const KeepAwakeProgram keepAwake = MacPrograms::keepAwake();
#else
    static const LinuxTerminalProgram terminal(fileSystem, LinuxTerminalProgram::userShell());
    static const KeepAwakeProgram keepAwake = LinuxPrograms::keepAwake();
#endif
    static QtSettingsStore settings;
    static QtFolderPicker folderPicker;
    // One HTTP client for the whole process: the loop's calls and pause signals share it.
    static QNetworkAccessManager network;
    static MacCompanionState state(CompanionServices{fileSystem, processes, terminal, keepAwake, settings,
                                                     folderPicker, network, LoopTiming{}});
    return state;
}

} // namespace ovramac
