#pragma once

#include "ovramac/platform/WriteResult.h"

#include <optional>
#include <string>

namespace ovramac {

// The per-user defaults store for the app's settings. A write is on disk when it says so.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, or nothing when the key holds none.
    virtual std::optional<bool> boolValue(const std::string& key) const = 0;
    virtual WriteResult setBool(const std::string& key, bool value) = 0;
    virtual std::optional<std::string> stringValue(const std::string& key) const = 0;
    virtual WriteResult setString(const std::string& key, const std::string& value) = 0;
};

} // namespace ovramac
