#pragma once

#include <string>

namespace ovramac {

// What one edit of the project list came to: saved, nothing to change, or not saved and why.
struct ProjectChange {
    enum class Kind { saved, unchanged, notSaved };

    Kind kind = Kind::unchanged;
    std::string error; // notSaved: the system's words

    static ProjectChange unchanged() { return {}; }

    bool operator==(const ProjectChange&) const = default;
};

} // namespace ovramac
