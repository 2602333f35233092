#pragma once

#include "ovramac/platform/KeepAwakeProgram.h"

namespace ovramac {

// The Linux stand-ins for the system programs the app runs as children.
struct LinuxPrograms {
    // systemd-inhibit holds an idle and sleep inhibitor while its command runs. The command
    // reads standard input, which only the app holds open, so it ends with the app even when the
    // app is killed and never gets to stop it: the machine is never left inhibited. Nothing it
    // says reaches the app's output.
    static KeepAwakeProgram keepAwake() {
        return {{"/usr/bin/systemd-inhibit",
                 {"--what=idle:sleep", "--who=OvraMac", "--why=Keeping the computer awake for coding agents",
                  "--mode=block", "/bin/sh", "-c", "read -r _"}},
                StandardInput::heldOpenByUs,
                // Without logind it only says so and leaves; the guard then reads inactive.
                StandardError::discarded};
    }
};

} // namespace ovramac
