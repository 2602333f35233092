#pragma once

#include "ovramac/cli/AppCommand.h"

#include <functional>
#include <string>

namespace ovramac {

class Companion;

// The app as one instance, tray or headless: the lock, the command socket, the state and its
// watchers, until the application ends. The program's entry runs it; the command line only
// answers on its socket.
struct AppInstance {
    // Takes the lock, listens on the command socket, and runs the state `state` gives until the
    // application ends (a signal, or Quit). `showUi` gets the state once it exists; `showPanel`,
    // when there is one, brings the panel forward for a second tray start.
    static int run(const AppCommand& command, const std::string& home,
                   const std::function<Companion&()>& state, const std::function<void(Companion&)>& showUi,
                   const std::function<void()>& showPanel);
};

} // namespace ovramac
