// Edits the approved projects through the app's own actions, as fast as it can, until killed:
// the end-to-end tests kill it with SIGKILL at random moments and read the file it leaves.

#include "ovramac/app/MacCompanionState.h"
#include "ovramac/platform/ChildKeepAwakeHolder.h"
#include "ovramac/platform/MacTerminalProgram.h"
#include "ovramac/platform/PosixFileSystem.h"
#include "ovramac/platform/PosixProcessRunner.h"
#include "ovramac/platform/PsProcessListing.h"
#include "ovramac/platform/QtSettingsStore.h"

#include "ScriptedFolderPicker.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <cstdio>

using namespace ovramac;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    PosixFileSystem fileSystem;
    PosixProcessRunner processes;
    PsProcessListing processListing(processes);
    MacTerminalProgram terminal;
    ChildKeepAwakeHolder keepAwake(processes, {{"/bin/true", {}}, StandardInput::inherited});
    QtSettingsStore settings(QString::fromStdString(fileSystem.homeDirectory() + "/settings.ini"));
    settings.setBool("remoteLauncherEnabled", false);
    testing::ScriptedFolderPicker picker;
    QNetworkAccessManager network;
    MacCompanionState state(CompanionServices{fileSystem, processes, processListing, terminal, keepAwake,
                                              settings, picker, network, LoopTiming{}});
    std::printf("editing %zu projects\n", state.projects().size());
    std::fflush(stdout);
    const auto tools = SupportedAgentTool::allCases();
    for (std::size_t round = 0;; ++round)
        for (const auto& project : std::vector<ApprovedProject>(state.projects()))
            state.setDefaultTool(tools[round % tools.size()], project);
}
