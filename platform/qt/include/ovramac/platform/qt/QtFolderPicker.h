#pragma once

#include "ovramac/platform/FolderPicker.h"

namespace ovramac {

// QFileDialog, modal, for a single directory.
class QtFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> chooseFolder(const std::string& confirmLabel) override;
};

} // namespace ovramac
