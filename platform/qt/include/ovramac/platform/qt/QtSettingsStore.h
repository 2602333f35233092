#pragma once

#include "ovramac/platform/SettingsStore.h"

#include <QSettings>
#include <memory>

namespace ovramac {

// QSettings: the native defaults store on macOS, an INI file under ~/.config on Linux.
class QtSettingsStore final : public SettingsStore {
public:
    // The app's own store.
    QtSettingsStore();
    // A store in one file, for tests and tools.
    explicit QtSettingsStore(const QString& iniFile);

    std::optional<bool> boolValue(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    void setString(const std::string& key, const std::string& value) override;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace ovramac
