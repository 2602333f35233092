#pragma once

#include <string>

namespace ovramac {

// One folder the user has approved for agents, with the tool used there when a command names none.
struct ApprovedProject {
    std::string id;          // identity within the list; a random UUID for folders added from the menu
    std::string name;        // display name
    std::string path;        // absolute folder path, as the folder picker reported it
    std::string defaultTool; // a tool id as text; not validated on load

    bool operator==(const ApprovedProject&) const = default;
};

} // namespace ovramac
