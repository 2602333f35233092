#pragma once

#include <QString>
#include <functional>

namespace ovramac {

struct CommandServices;
struct CompanionServices;

// The composition root: the real platform wired into the app and the command line. Only the
// program links it; tests and benchmarks wire their own.
struct ProductionWiring {
    // The whole platform for the running app, built once on first use, and for
    // Companion::shared(), which this library defines. Reading it starts the user's login
    // shell once and reaches the desktop's D-Bus services.
    static CompanionServices& services();
    // What a command-line verb needs without an instance: the files, the settings, the process
    // table and the terminal, built on first use. No login shell, no D-Bus, no network.
    static CommandServices commandServices();
    // Asks whether someone holds a name on the session bus now, for the tray's own
    // StatusNotifierItem; answered later, on the asking thread. Empty where the platform has no
    // such bus.
    static std::function<void(const QString&, std::function<void(bool)>)> sessionNameHeld();
};

} // namespace ovramac
