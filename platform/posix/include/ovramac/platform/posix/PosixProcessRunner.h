#pragma once

#include "ovramac/platform/ProcessRunner.h"

namespace ovramac {

// Child processes through posix_spawn. Every child is reaped: the ones nobody waits for by one
// background thread shared by all of them, so a long-running app collects no zombies and
// starting a child never needs a thread of its own.
class PosixProcessRunner final : public ProcessRunner {
public:
    StartResult startDetached(const ProgramLine& line) override;
    StartResult startSettled(const ProgramLine& line, std::chrono::milliseconds settle) override;
    std::optional<std::string> readOutput(const ProgramLine& line) override;
    std::unique_ptr<ChildProcess> startOwned(const ProgramLine& line, StandardInput input,
                                             StandardError error = StandardError::inherited) override;
};

} // namespace ovramac
