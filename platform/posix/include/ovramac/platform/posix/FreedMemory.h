#pragma once

namespace ovramac {

// Memory the process has freed but its allocator still holds.
struct FreedMemory {
    // Gives it back to the system where the allocator keeps it otherwise (glibc's does, after a
    // large burst); costs about a millisecond, so it is for after rare large work, not routine.
    static void returnToSystem();
};

} // namespace ovramac
