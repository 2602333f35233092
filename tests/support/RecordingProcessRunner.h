/*
 * Stands in for real process launching: each of the three calls appends its program line to one
 * list, in call order, and runs nothing.
 */
#pragma once

#include "ovramac/platform/ProcessRunner.h"

#include <vector>

namespace ovramac::testing {

// Records what would have been started, and answers as told.
class RecordingProcessRunner final : public ProcessRunner {
public:
    bool startSucceeds = true;
    std::optional<std::string> output = std::string();
    std::vector<ProgramLine> started;

    bool startDetached(const ProgramLine& line) override {
        started.push_back(line);
        return startSucceeds;
    }
    std::optional<std::string> readOutput(const ProgramLine& line) override {
        started.push_back(line);
        return output;
    }
    // Returns null even when startSucceeds is true, so a caller never gets a child to own.
    std::unique_ptr<ChildProcess> startOwned(const ProgramLine& line, StandardInput) override {
        started.push_back(line);
        return nullptr;
    }
};

} // namespace ovramac::testing
