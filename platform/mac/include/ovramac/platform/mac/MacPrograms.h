#pragma once

#include "ovramac/platform/KeepAwakeProgram.h"

namespace ovramac {

// The macOS system programs the app runs as children.
struct MacPrograms {
    // caffeinate keeps the system and the display from sleeping for as long as it runs.
    static KeepAwakeProgram keepAwake() {
        return {{"/usr/bin/caffeinate", {"-i", "-d"}}, StandardInput::inherited};
    }
};

} // namespace ovramac
