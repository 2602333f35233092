#pragma once

#include <optional>
#include <string>

namespace ovramac {

// The processes running now, as text.
class ProcessListing {
public:
    virtual ~ProcessListing() = default;

    // One command name or executable path per line; nothing when the list cannot be read.
    virtual std::optional<std::string> commandNames() = 0;
};

} // namespace ovramac
