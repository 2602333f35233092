#pragma once

#include "ovramac/platform/ChildProcess.h"
#include "ovramac/platform/ProgramLine.h"
#include "ovramac/platform/StartResult.h"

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
    // Everything the child writes to standard output, read to its end, once the child has exited;
    // standard error goes to the null device. Nothing when it did not start.
    virtual std::optional<std::string> readOutput(const ProgramLine& line) = 0;
    // A child in a process group of its own, for the caller to end; null when it did not start.
    virtual std::unique_ptr<ChildProcess> startOwned(const ProgramLine& line, StandardInput input,
                                                     StandardError error = StandardError::inherited) = 0;
};

} // namespace ovramac
