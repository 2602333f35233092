#pragma once

#include "ovramac/platform/CommandLookup.h"
#include "ovramac/platform/linux/LoginShellCommand.h"

#include <chrono>

namespace ovramac {

// Asks the user's interactive login shell, the shell a launch runs in, with `command -v`: it also
// knows the aliases and functions of its start-up files, and programs installed since the app
// started. One shell for all the names; what its start-up files print around the answer is ignored.
class LoginShellCommandLookup final : public CommandLookup {
public:
    explicit LoginShellCommandLookup(LoginShellCommand shell,
                                     std::chrono::milliseconds bound = std::chrono::seconds(4));

    std::optional<std::string> firstKnown(std::span<const std::string_view> names) const override;

    // The name between the markers of the shell's output; nothing without a complete answer.
    static std::optional<std::string> fromOutput(std::string_view output);

private:
    LoginShellCommand m_shell;
    std::chrono::milliseconds m_bound;
};

} // namespace ovramac
