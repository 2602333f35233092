// The composition root: the one place that wires the real platform into the state object.

#include "ovramac/app/MacCompanionState.h"

#include "ovramac/platform/NativePrograms.h"
#include "ovramac/platform/PosixFileSystem.h"
#include "ovramac/platform/PosixProcessRunner.h"
#include "ovramac/platform/QtFolderPicker.h"
#include "ovramac/platform/QtSettingsStore.h"

#include <QNetworkAccessManager>
#include <atomic>

namespace ovramac {

MacCompanionState& MacCompanionState::shared() {
    // Function-local statics: built once, on first use, even when several threads ask at once.
    static PosixFileSystem fileSystem;
    static PosixProcessRunner processes;
    static const auto processListing = NativePrograms::processListing(processes);
    // Each launch reads the terminal setting as the state object last wrote it.
    static std::atomic<TerminalMode> terminalMode{TerminalMode::automatic};
    static const auto terminal = NativePrograms::terminal(fileSystem, [] { return terminalMode.load(); });
    static const KeepAwakeProgram keepAwake = NativePrograms::keepAwake();
    static QtSettingsStore settings;
    static QtFolderPicker folderPicker;
    // One HTTP client for the whole process: the loop's calls and pause signals share it.
    static QNetworkAccessManager network;
    static MacCompanionState state(CompanionServices{fileSystem, processes, *processListing, *terminal,
                                                     keepAwake, settings, folderPicker, network, LoopTiming{},
                                                     LoopClock::real(), NativePrograms::shellSearchPath()});
    static const bool followsTerminalMode = [] {
        const auto follow = [] {
            terminalMode =
                terminalModeNamed(state.terminalMode().toStdString()).value_or(TerminalMode::automatic);
        };
        follow();
        QObject::connect(&state, &MacCompanionState::terminalModeChanged, follow);
        return true;
    }();
    (void)followsTerminalMode;
    return state;
}

} // namespace ovramac
