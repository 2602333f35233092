#include "ovramac/platform/QtFolderPicker.h"

#include <QFileDialog>

namespace ovramac {

std::optional<std::string> QtFolderPicker::chooseFolder(const std::string& confirmLabel) {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(confirmLabel));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const auto chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

} // namespace ovramac
