#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovramac {

// Asks the user's shell, as a new terminal window starts it, which of some command names it
// knows: a program on its PATH, or an alias or a function from its start-up files.
class CommandLookup {
public:
    virtual ~CommandLookup() = default;

    // The first of `names` the shell knows, in their order; nothing when it knows none or did not
    // answer in time.
    virtual std::optional<std::string> firstKnown(std::span<const std::string_view> names) const = 0;

    // A platform whose shell is not asked: only the folders count.
    static const CommandLookup& none();
};

inline const CommandLookup& CommandLookup::none() {
    class None final : public CommandLookup {
    public:
        std::optional<std::string> firstKnown(std::span<const std::string_view>) const override {
            return std::nullopt;
        }
    };
    static const None lookup;
    return lookup;
}

} // namespace ovramac
