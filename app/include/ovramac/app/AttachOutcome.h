#pragma once

#include <string>

namespace ovramac {

// How attaching a terminal to a followed agent ended: the sentence that says so either way.
struct AttachOutcome {
    bool attached = false;
    std::string sentence;

    explicit operator bool() const { return attached; }
};

} // namespace ovramac
