// Edits the approved projects through the app's own actions, as fast as it can, until killed:
// the end-to-end tests kill it with SIGKILL at random moments and read the file it leaves.

#include "ovramac/app/Companion.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/TestCompanionServices.h"

#include <QCoreApplication>
#include <cstdio>

using namespace ovramac;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The real home and programs; with the remote launcher off, nothing is launched.
    PosixProcessRunner processes;
    testing::TestCompanionServices wiring(PosixFileSystem().homeDirectory(), &processes);
    wiring.timing = LoopTiming{};
    wiring.settings.setBool("remoteLauncherEnabled", false);
    Companion state(wiring.services());
    std::printf("editing %zu projects\n", state.projects().size());
    std::fflush(stdout);
    const auto tools = SupportedAgentTool::allCases();
    for (std::size_t round = 0;; ++round)
        for (const auto& project : std::vector<ApprovedProject>(state.projects()))
            state.setDefaultTool(tools[round % tools.size()], project);
}
