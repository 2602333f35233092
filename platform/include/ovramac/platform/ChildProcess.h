#pragma once

namespace ovramac {

// A started child that its owner ends. Not thread-safe: the owner serialises calls.
// Destroying the handle never leaves a zombie: a child still running is reaped once it exits.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    virtual bool isRunning() = 0;
    // Asks the child (and its process group) to terminate; does not wait. Harmless after it exited.
    virtual void terminate() = 0;
};

} // namespace ovramac
