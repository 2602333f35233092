/*
 * Words the notices about a private file's type, owner and permissions around the path the caller
 * wants shown.
 */
#include "ovramac/app/FileNotices.h"

namespace ovramac {

// Call only for a refused file: any standing other than the two tested gets the chmod line.
std::string FileNotices::refused(PrivateFile::Standing standing, std::string_view shownPath) {
    const std::string path(shownPath);
    if (standing == PrivateFile::Standing::notRegular) return path + " is not a regular file";
    if (standing == PrivateFile::Standing::notOwned)
        return "Not used: " + path + " belongs to another user. Remove it and set it up again";
    return "Fix permissions: chmod 600 " + path;
}

std::string FileNotices::readableByOthers(std::string_view shownPath) {
    const std::string path(shownPath);
    return "Other users can read " + path + ": chmod 600 " + path;
}

} // namespace ovramac
