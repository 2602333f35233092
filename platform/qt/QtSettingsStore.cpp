#include "ovramac/platform/qt/QtSettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ovramac {
namespace {

// QSettings only says that the file could not be written. Writing as much beside it, in a file
// that is thrown away, gives the system's words for why.
std::string whyNotWritten(const QString& fileName) {
    const auto size = QFileInfo(fileName).size();
    QSaveFile probe(fileName);
    probe.setDirectWriteFallback(false);
    std::string reason;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (!probe.open(QIODevice::WriteOnly)) {
        reason = probe.errorString().toStdString();
    } else {
        const QByteArray filler(static_cast<qsizetype>(size + 4096), ' ');
        if (probe.write(filler) != filler.size() || !probe.flush())
            reason = probe.errorString().toStdString();
        probe.cancelWriting();
    }
    if (reason.empty() || reason == "Unknown error") return "cannot write " + fileName.toStdString();
    return reason;
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : m_open([] { return std::make_unique<QSettings>(QStringLiteral("Ovra"), QStringLiteral("OvraMac")); }) {
#ifndef Q_OS_MACOS
    // Where QSettings keeps the user's file, worked out without opening it.
    m_file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
             QStringLiteral("/Ovra/OvraMac.conf");
#endif
}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : m_open([iniFile] { return std::make_unique<QSettings>(iniFile, QSettings::IniFormat); }),
      m_file(iniFile) {}

std::optional<std::string> QtSettingsStore::refusal() const {
    // QSettings opens its file as it finds it, so a FIFO there would block it for good, and saves
    // by renaming over whatever a link leads to, a device too.
    if (m_file.isEmpty()) return std::nullopt;
    const QFileInfo file(m_file);
    if ((!file.exists() && !file.isSymLink()) || file.isFile()) return std::nullopt;
    return m_file.toStdString() + " is not a regular file";
}

std::optional<QVariant> QtSettingsStore::value(const std::string& key) const {
    if (refusal()) return std::nullopt;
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
    if (auto refused = refusal()) return {false, std::move(*refused)};
    const auto settings = m_open();
    const auto name = QString::fromStdString(key);
    const auto before =
        settings->contains(name) ? std::optional<QVariant>(settings->value(name)) : std::nullopt;
    settings->setValue(name, value);
    settings->sync();
    if (settings->status() == QSettings::NoError) return {true, {}};
    // The process keeps one copy of the file for every QSettings on it, and that copy now holds
    // the value the file did not take: put the old one back, so that nothing reads it and no
    // later write carries it to the file.
    if (before) {
        settings->setValue(name, *before);
    } else {
        settings->remove(name);
    }
    return {false, whyNotWritten(settings->fileName())};
}

WriteResult QtSettingsStore::setBool(const std::string& key, bool value) {
    return write(key, value);
}

WriteResult QtSettingsStore::setString(const std::string& key, const std::string& value) {
    return write(key, QString::fromStdString(value));
}

} // namespace ovramac
