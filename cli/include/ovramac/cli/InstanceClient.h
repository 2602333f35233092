#pragma once

#include "ovramac/cli/CommandRunner.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

// The other side of the instance's socket: asks the running instance and waits for its answer.
struct InstanceClient {
    // Nothing when no instance answers there within `timeoutMilliseconds`.
    static std::optional<CommandOutcome>
    ask(const QString& socketPath, const std::vector<std::string>& arguments, int timeoutMilliseconds);
};

} // namespace ovramac
