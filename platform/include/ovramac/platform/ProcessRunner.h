#pragma once

#include "ovramac/platform/ChildProcess.h"
#include "ovramac/platform/ProgramLine.h"
#include "ovramac/platform/StartResult.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace ovramac {

// How the child's standard input is connected.
enum class StandardInput {
    inherited,
    // A pipe that only this process writes to and never does: the child sees end of input when
    // this process ends, however it ends, so a child that waits for that dies with us.
    heldOpenByUs,
};

// Whether the child's standard error reaches ours.
enum class StandardError { inherited, discarded };

// Starting child processes. A failed start is a result, never an exception.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Standard streams inherited; not waited for, yet reaped when it exits. False, with the
    // system's reason, when it did not start.
    virtual StartResult startDetached(const ProgramLine& line) = 0;
    // The same for a program that gives up at once when it cannot do its work (a terminal emulator
    // without a display): started only when it still runs after `settle`, or ended by then with
    // status 0 (it handed its work to a running instance of itself). Otherwise false, with the last
    // line it wrote to standard error, or how it ended. Waits up to `settle`: never call it on the
    // main thread.
    virtual StartResult startSettled(const ProgramLine& line, std::chrono::milliseconds settle) = 0;
    // Everything the child writes to standard output, read to its end, once the child has exited;
    // standard error goes to the null device. Nothing when it did not start.
    virtual std::optional<std::string> readOutput(const ProgramLine& line) = 0;
    // A child in a process group of its own, for the caller to end; null when it did not start.
    virtual std::unique_ptr<ChildProcess> startOwned(const ProgramLine& line, StandardInput input,
                                                     StandardError error = StandardError::inherited) = 0;
};

} // namespace ovramac
