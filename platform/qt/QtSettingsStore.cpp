#include "ovramac/platform/qt/QtSettingsStore.h"

namespace ovramac {

QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Ovra"), QStringLiteral("OvraMac"))) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

std::optional<bool> QtSettingsStore::boolValue(const std::string& key) const {
    const auto name = QString::fromStdString(key);
    if (!m_settings->contains(name)) return std::nullopt;
    return m_settings->value(name).toBool();
}

void QtSettingsStore::setBool(const std::string& key, bool value) {
    m_settings->setValue(QString::fromStdString(key), value);
    m_settings->sync();
}

std::optional<std::string> QtSettingsStore::stringValue(const std::string& key) const {
    const auto name = QString::fromStdString(key);
    if (!m_settings->contains(name)) return std::nullopt;
    return m_settings->value(name).toString().toStdString();
}

void QtSettingsStore::setString(const std::string& key, const std::string& value) {
    m_settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    m_settings->sync();
}

} // namespace ovramac
