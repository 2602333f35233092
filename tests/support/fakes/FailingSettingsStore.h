#pragma once

#include "ovramac/platform/SettingsStore.h"

#include <optional>
#include <string>

namespace ovramac::testing {

// Another store seen through one whose writes can be made to fail, as a full disk would: while
// `failWith` is set, a write stores nothing and gives that reason. Counts the writes that reached
// the store beneath.
class FailingSettingsStore final : public SettingsStore {
public:
    explicit FailingSettingsStore(SettingsStore& store) : m_store(store) {}

    std::optional<std::string> failWith;
    int written = 0;

    std::optional<bool> boolValue(const std::string& key) const override { return m_store.boolValue(key); }
    std::optional<std::string> stringValue(const std::string& key) const override {
        return m_store.stringValue(key);
    }
    WriteResult setBool(const std::string& key, bool value) override {
        if (failWith) return {false, *failWith};
        ++written;
        return m_store.setBool(key, value);
    }
    WriteResult setString(const std::string& key, const std::string& value) override {
        if (failWith) return {false, *failWith};
        ++written;
        return m_store.setString(key, value);
    }

private:
    SettingsStore& m_store;
};

} // namespace ovramac::testing
