#include "ovramac/LaunchOutcome.h"

namespace ovramac {

std::string LaunchOutcome::localSentence() const {
    const auto& project = request.project.name;
    if (!missingProgram.empty()) return missingProgram + " isn\u2019t installed on this computer.";
    switch (kind) {
    case Kind::started:
        if (!inTmuxBecause.empty())
            return "Started " + request.toolDisplayName() + " in " + project + " in tmux: " + inTmuxBecause +
                   ".";
        return "Started " + request.toolDisplayName() + " in " + project;
    case Kind::folderGone:
        return "Couldn\u2019t open " + project + ". Check that the folder still exists.";
    case Kind::toolMissing:
        return request.toolDisplayName() + " isn\u2019t installed on this computer.";
    case Kind::terminalFailed:
        return "Couldn\u2019t start a terminal on this computer: " + reason + ".";
    case Kind::tmuxRefused:
        return "Couldn\u2019t start tmux on this computer: " + reason + ".";
    }
    return {};
}

} // namespace ovramac
