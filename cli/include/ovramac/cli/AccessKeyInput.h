#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ovramac {

// The access key for `ovramac connect`, never taken as an argument, where any user's ps would
// show it: typed at a prompt that does not echo, or read from a pipe or a file.
struct AccessKeyInput {
    // Far more than any key; more is not a key.
    static constexpr std::size_t maximumBytes = 4096;

    struct Read {
        std::optional<std::string>
            key;           // as given, white space and all: the same checks as the dialog's follow
        std::string error; // why nothing was read
    };

    // From a terminal at `inputFd`: the prompt on `promptFd`, then one line typed without echo, the
    // terminal as it was afterwards (also when a signal ends the program meanwhile). From anything
    // else: all of it.
    static Read read(int inputFd, int promptFd);
};

} // namespace ovramac
