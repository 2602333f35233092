#pragma once

#include "ovramac/FollowedLaunch.h"
#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/WriteResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The followed launches, kept in ~/.ovra/followed-agents.json (mode 0600, replaced atomically):
// a JSON array of objects, the newest first. A restarted app, and the command line, find the
// agents from it; a pane it does not name is never read or typed into.
struct FollowedLaunchesFile {
    // The newest this many are kept: older ones' panes have long gone.
    static constexpr std::size_t kept = 50;

    static std::string defaultPath(const FileSystem& fileSystem);

    // Elements that are not a launch as written here are left out; nothing for a file that is not
    // an array.
    static std::optional<std::vector<FollowedLaunch>> decode(std::string_view bytes);
    static std::string encode(const std::vector<FollowedLaunch>& launches);

    // None when the file is missing, undecodable, or one that someone else could have changed.
    static std::vector<FollowedLaunch> load(const FileSystem& fileSystem);
    // Keeps `launch` first, before the newest `kept - 1` of the others.
    static WriteResult add(FileSystem& fileSystem, const FollowedLaunch& launch);
};

} // namespace ovramac
