#pragma once

#include <string>

namespace ovramac {

// What one edit of the project list came to: saved, nothing to change, refused before anything
// was written, or not saved and why. Only a saved edit changed the list.
struct ProjectChange {
    enum class Kind { saved, unchanged, refused, notSaved };

    Kind kind = Kind::unchanged;
    // refused: the sentence that says why; notSaved: the system's words
    std::string error;

    static ProjectChange unchanged() { return {}; }

    bool operator==(const ProjectChange&) const = default;
};

} // namespace ovramac
