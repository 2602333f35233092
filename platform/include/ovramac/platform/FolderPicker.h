#pragma once

#include <optional>
#include <string>

namespace ovramac {

// The platform's modal chooser for one folder.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;

    // The chosen folder's file-system path; nothing when the user cancelled. Folders only, one
    // at most, with `confirmLabel` on the button that accepts.
    virtual std::optional<std::string> chooseFolder(const std::string& confirmLabel) = 0;
};

} // namespace ovramac
