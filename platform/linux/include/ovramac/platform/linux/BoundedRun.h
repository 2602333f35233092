#pragma once

#include "ovramac/platform/ProgramLine.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

// A short question put to another program (tmux, the user's shell) while the caller waits, never
// longer than a bound. The child gets a session of its own, so neither it nor anything its start-up
// files start can reach the app's terminal; standard input is /dev/null, standard error discarded
// unless asked for.
struct BoundedRun {
    // Where the child's standard error goes: nowhere, or into the output, for a program whose
    // output is its error messages (tmux).
    enum class Errors { discarded, inOutput };

    struct Result {
        // The exit status, when the child exited by itself in time.
        std::optional<int> exitStatus;
        // What it wrote to standard output; it stops at the end of `until` when that came.
        std::string output;
    };

    // Nothing when the child could not start; then `whyNotStarted`, when given, gets the system's
    // reason. Once the bound has passed, or `until` has come, the child's whole process group is killed.
    static std::optional<Result> run(const ProgramLine& line, std::chrono::milliseconds bound,
                                     std::string_view until = {}, Errors errors = Errors::discarded,
                                     std::string* whyNotStarted = nullptr);
};

} // namespace ovramac
