#include "ovramac/platform/qt/QtSettingsStore.h"

namespace ovramac {

QtSettingsStore::QtSettingsStore()
    : m_open([] { return std::make_unique<QSettings>(QStringLiteral("Ovra"), QStringLiteral("OvraMac")); }) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : m_open([iniFile] { return std::make_unique<QSettings>(iniFile, QSettings::IniFormat); }) {}

std::optional<QVariant> QtSettingsStore::value(const std::string& key) const {
    const auto settings = m_open();
    const auto name = QString::fromStdString(key);
    if (!settings->contains(name)) return std::nullopt;
    return settings->value(name);
}

std::optional<bool> QtSettingsStore::boolValue(const std::string& key) const {
    const auto stored = value(key);
    return stored ? std::optional<bool>(stored->toBool()) : std::nullopt;
}

std::optional<std::string> QtSettingsStore::stringValue(const std::string& key) const {
    const auto stored = value(key);
    return stored ? std::optional<std::string>(stored->toString().toStdString()) : std::nullopt;
}

WriteResult QtSettingsStore::write(const std::string& key, const QVariant& value) {
    const auto settings = m_open();
    settings->setValue(QString::fromStdString(key), value);
    settings->sync();
    if (settings->status() == QSettings::NoError) return {true, {}};
    return {false, "cannot write " + settings->fileName().toStdString()};
}

WriteResult QtSettingsStore::setBool(const std::string& key, bool value) {
    return write(key, value);
}

WriteResult QtSettingsStore::setString(const std::string& key, const std::string& value) {
    return write(key, QString::fromStdString(value));
}

} // namespace ovramac
