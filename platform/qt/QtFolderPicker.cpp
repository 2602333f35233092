#include "ovramac/platform/qt/QtFolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ovramac {
namespace {

// QFileDialog keeps its history and last folder in the user's QtProject.conf, also for native
// dialogs, and has no switch for it. While it lives, Qt's user settings point at a scratch
// folder that goes with it; the app's own settings object is opened before and keeps its file.
class ScratchQtSettings {
public:
    ScratchQtSettings() {
        if (!m_scratch.isValid()) return;
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_scratch.path());
    }
    ~ScratchQtSettings() {
        if (!m_scratch.isValid()) return;
        const auto userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, userConfig);
    }
    ScratchQtSettings(const ScratchQtSettings&) = delete;
    ScratchQtSettings& operator=(const ScratchQtSettings&) = delete;

    bool ready() const { return m_scratch.isValid(); }

private:
    QTemporaryDir m_scratch;
};

} // namespace

std::optional<std::string> QtFolderPicker::chooseFolder(const std::string& confirmLabel) {
    const ScratchQtSettings scratch;
    // Without a scratch folder the dialog would write into the user's own settings.
    if (!scratch.ready()) return std::nullopt;
    QString chosen;
    {
        // The platform's own dialog (a desktop portal, GTK, macOS) where there is one.
        QFileDialog dialog;
        const auto label = QString::fromStdString(confirmLabel);
        dialog.setWindowTitle(label);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, label);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const auto selected = dialog.selectedFiles();
        if (!selected.isEmpty()) chosen = selected.front();
    }
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

} // namespace ovramac
