#pragma once

#include "ovramac/platform/SettingsStore.h"

#include <QSettings>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ovramac {

// QSettings: the native defaults store on macOS, an INI file under ~/.config on Linux.
class QtSettingsStore final : public SettingsStore {
public:
    // The app's own store.
    QtSettingsStore();
    // A store in one file, for tests and tools.
    explicit QtSettingsStore(const QString& iniFile);

    std::optional<bool> boolValue(const std::string& key) const override;
    WriteResult setBool(const std::string& key, bool value) override;
    std::optional<std::string> stringValue(const std::string& key) const override;
    WriteResult setString(const std::string& key, const std::string& value) override;

private:
    std::optional<QVariant> value(const std::string& key) const;
    WriteResult write(const std::string& key, const QVariant& value);
    // Why the file is left alone: anything in its place but a regular file.
    std::optional<std::string> refusal() const;

    // A QSettings keeps the first error it met for good: each write asks a fresh one, which
    // shares the process's cached copy of the file with every other.
    std::function<std::unique_ptr<QSettings>()> m_open;
    // The file QSettings reads and writes; empty where the store is no file of ours (macOS).
    QString m_file;
};

} // namespace ovramac
