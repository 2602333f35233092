// The composition root: the one place that wires the real platform into the state object.

#include "ovramac/wiring/ProductionWiring.h"

#include "ovramac/AutostartEntry.h"
#include "ovramac/ShellPathFile.h"
#include "ovramac/app/Companion.h"
#include "ovramac/cli/CommandServices.h"
#include "ovramac/platform/FolderPicker.h"
#include "ovramac/platform/NativePrograms.h"
#include "ovramac/platform/posix/FreedMemory.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"
#include "ovramac/platform/posix/SystemRandom.h"
#include "ovramac/platform/qt/QtFolderPicker.h"
#include "ovramac/platform/qt/QtSettingsStore.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <cstdlib>

namespace ovramac {
namespace {

// Without widgets (headless, the command line) there is nobody to show a dialog to.
class NoFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
};

FolderPicker& folderPickerForThisApplication() {
    static QtFolderPicker dialog;
    static NoFolderPicker none;
    const auto* application = QCoreApplication::instance();
    if (application && application->inherits("QApplication")) return dialog;
    return none;
}

// The pieces both the app and the command line use. Function-local statics: built once, on first
// use, even when several threads ask at once.
PosixFileSystem& fileSystem() {
    static PosixFileSystem files;
    return files;
}
PosixProcessRunner& processes() {
    static PosixProcessRunner runner;
    return runner;
}
ProcessListing& processListing() {
    static const auto listing = NativePrograms::processListing(processes());
    return *listing;
}
const TerminalProgram& terminal() {
    static const auto program = NativePrograms::terminal(fileSystem());
    return *program;
}
QtSettingsStore& settings() {
    static QtSettingsStore store;
    return store;
}

// The desktop starts this very binary at login, by its absolute path, whatever PATH it has then.
LoginItem& loginItem() {
    static AutostartEntry entry(
        fileSystem(), AutostartEntry::pathFor(fileSystem().homeDirectory(), std::getenv("XDG_CONFIG_HOME")),
        fileSystem()
            .resolvedPath("/proc/self/exe")
            .value_or(QCoreApplication::applicationFilePath().toStdString()));
    return entry;
}

} // namespace

CommandServices ProductionWiring::commandServices() {
    // The login shell's PATH as the app last read it: the command line never starts that shell.
    return {fileSystem(),
            processes(),
            processListing(),
            terminal(),
            settings(),
            [] { return ShellPathFile::load(fileSystem()); },
            NativePrograms::toolFallbacks(),
            NativePrograms::commandLookup(),
            NativePrograms::agentWindows(),

            loginItem()};
}

CompanionServices& ProductionWiring::services() {
    static const auto keepAwake = NativePrograms::keepAwake(processes());
    static const auto wakeNotice = NativePrograms::wakeNotice();
    static const auto notifier = NativePrograms::notifier();
    // One HTTP client for the whole process: the loop's calls and pause signals share it.
    static QNetworkAccessManager network;
    static CompanionServices services{fileSystem(),
                                      processes(),
                                      processListing(),
                                      terminal(),
                                      *keepAwake,
                                      settings(),
                                      folderPickerForThisApplication(),
                                      network,
                                      LoopTiming{},
                                      LoopClock::real(),
                                      {},
                                      wakeNotice.get(),
                                      notifier.get(),
                                      &FreedMemory::returnToSystem,
                                      NativePrograms::toolFallbacks(),
                                      NativePrograms::commandLookup(),
                                      &NativePrograms::shellSearchPath,
                                      NativePrograms::agentWindows(),

                                      loginItem(),
                                      &SystemRandom::bytes};
    return services;
}

std::function<void(const QString&, std::function<void(bool)>)> ProductionWiring::sessionNameHeld() {
    auto held = NativePrograms::sessionNameHeld();
    if (!held) return {};
    return [held = std::move(held)](const QString& name, std::function<void(bool)> answered) {
        held(name.toStdString(), std::move(answered));
    };
}

Companion& Companion::shared() {
    static Companion state(ProductionWiring::services());
    return state;
}

} // namespace ovramac
