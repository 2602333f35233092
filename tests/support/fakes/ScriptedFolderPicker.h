#pragma once

#include "ovramac/platform/FolderPicker.h"

#include <optional>
#include <string>
#include <vector>

namespace ovramac::testing {

// Answers with `next` (no folder unless set) and records the confirm labels it was shown with.
class ScriptedFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> next;
    std::vector<std::string> labels;

    std::optional<std::string> chooseFolder(const std::string& confirmLabel) override {
        labels.push_back(confirmLabel);
        return next;
    }
};

} // namespace ovramac::testing
