#pragma once

#include "ovramac/PrivateFile.h"

#include <string>
#include <string_view>

namespace ovramac {

// What the panel says of a file under ~/.ovra that is not used, or used though others can read it.
struct FileNotices {
    static std::string refused(PrivateFile::Standing standing, std::string_view shownPath);
    static std::string readableByOthers(std::string_view shownPath);
};

} // namespace ovramac
