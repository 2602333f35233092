#pragma once

#include <optional>
#include <string>

namespace ovramac {

// The current user's entry in the user database.
struct UserRecord {
    std::string homeDirectory; // empty when the entry names none
    std::string shell;         // empty when the entry names none

    // Nothing when the database has no entry for the real user id or cannot be read.
    static std::optional<UserRecord> ofCurrentUser();
};

} // namespace ovramac
