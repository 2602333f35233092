// The composition root: the one place that wires the real platform into the state object.

#include "ovramac/app/MacCompanionState.h"

#include "ovramac/platform/NativePrograms.h"
#include "ovramac/platform/PosixFileSystem.h"
#include "ovramac/platform/PosixProcessRunner.h"
#include "ovramac/platform/QtFolderPicker.h"
#include "ovramac/platform/QtSettingsStore.h"

#include <QNetworkAccessManager>

namespace ovramac {

MacCompanionState& MacCompanionState::shared() {
    // Function-local statics: built once, on first use, even when several threads ask at once.
    static PosixFileSystem fileSystem;
    static PosixProcessRunner processes;
    static const auto processListing = NativePrograms::processListing(processes);
    static const auto terminal = NativePrograms::terminal(fileSystem);
    static const auto keepAwake = NativePrograms::keepAwake(processes);
    static const auto wakeNotice = NativePrograms::wakeNotice();
    static const auto notifier = NativePrograms::notifier();
    static QtSettingsStore settings;
    static QtFolderPicker folderPicker;
    // One HTTP client for the whole process: the loop's calls and pause signals share it.
    static QNetworkAccessManager network;
    static MacCompanionState state(CompanionServices{
        fileSystem, processes, *processListing, *terminal, *keepAwake, settings, folderPicker, network,
        LoopTiming{}, LoopClock::real(), wakeNotice.get(), notifier.get()});
    return state;
}

} // namespace ovramac
