#pragma once

#include "ovramac/AgentSignalSettings.h"
#include "ovramac/platform/FileSystem.h"

#include <optional>
#include <string>

namespace ovramac {

// Where a followed launch's signal settings file lives: a folder of that launch's own under
// ~/.ovra/signals, the user's alone (0700) with no folder above it that others could change, as
// the agents themselves ask of their settings (Gemini CLI skips one below a folder others may
// write, /tmp included, and says so in its terminal).
struct AgentSignalFolder {
    static std::string pathFor(const FileSystem& fileSystem, const std::string& launch);

    // Makes the folder and writes the settings' file there (0600), where they have one. The reason
    // when it could not: the launch then goes without its signals.
    static std::optional<std::string> prepare(FileSystem& fileSystem, const std::string& folder,
                                              const AgentSignalSettings& settings);
    // Removes the file any tool's settings put in the folder, then the folder, once its launch has
    // ended.
    static void remove(FileSystem& fileSystem, const std::string& folder);
};

} // namespace ovramac
