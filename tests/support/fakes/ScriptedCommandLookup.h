#pragma once

#include "ovramac/platform/CommandLookup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ovramac::testing {

// A shell that knows the names it is told (every name, unless told otherwise), noting each question.
class ScriptedCommandLookup final : public CommandLookup {
public:
    // Nothing: every name is known.
    std::optional<std::vector<std::string>> known;
    mutable std::vector<std::vector<std::string>> asked;

    std::optional<std::string> firstKnown(std::span<const std::string_view> names) const override {
        asked.emplace_back(names.begin(), names.end());
        for (const auto name : names)
            if (!known || std::find(known->begin(), known->end(), name) != known->end())
                return std::string(name);
        return std::nullopt;
    }
};

} // namespace ovramac::testing
