#pragma once

#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/ProgramLine.h"

namespace ovramac {

// The child that keeps the computer awake for as long as it runs.
struct KeepAwakeProgram {
    ProgramLine line;
    StandardInput input = StandardInput::inherited;
    StandardError error = StandardError::inherited;

    bool operator==(const KeepAwakeProgram&) const = default;
};

} // namespace ovramac
