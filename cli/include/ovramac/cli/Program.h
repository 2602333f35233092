#pragma once

#include "ovramac/cli/AppCommand.h"
#include "ovramac/cli/CommandServices.h"

#include <functional>
#include <string>

namespace ovramac {

class MacCompanionState;

// How the program runs besides choosing between them: a command-line verb, and an instance (tray
// or headless) that answers the command line on its socket. Both need the application object.
struct Program {
    // Asks the running instance for the home's ~/.ovra, or else acts on the files through what
    // `services` builds, holding the instance lock meanwhile. The exit status.
    static int runVerb(AppCommand command, const std::string& home,
                       const std::function<CommandServices()>& services);

    // Takes the lock, listens on the command socket, and runs the state `state` gives until the
    // application ends (a signal, or Quit). `showUi` gets the state once it exists; `showPanel`,
    // when there is one, brings the panel forward for a second tray start.
    static int runInstance(const AppCommand& command, const std::string& home,
                           const std::function<MacCompanionState&()>& state,
                           const std::function<void(MacCompanionState&)>& showUi,
                           const std::function<void()>& showPanel);
};

} // namespace ovramac
