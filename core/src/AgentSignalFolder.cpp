#include "ovramac/AgentSignalFolder.h"

namespace ovramac {

namespace {

using std::filesystem::perms;

std::string signalsRoot(const FileSystem& fileSystem) {
    return fileSystem.homeDirectory() + "/.ovra/signals";
}

} // namespace

std::string AgentSignalFolder::pathFor(const FileSystem& fileSystem, const std::string& launch) {
    return signalsRoot(fileSystem) + "/" + launch;
}

std::optional<std::string> AgentSignalFolder::prepare(FileSystem& fileSystem, const std::string& folder,
                                                      const AgentSignalSettings& settings) {
    // Settings given as arguments and environment alone need no folder.
    if (!settings.file) return std::nullopt;
    // The folders of the signals are the user's alone, whatever made them before; the ones above are
    // only looked at.
    for (const auto& path : {signalsRoot(fileSystem), folder})
        if (!fileSystem.createDirectoriesWithMode(path, perms::owner_all)) return path + " could not be made";
    // As the agent that reads the file checks it: a temporary folder above it counts as open too.
    if (fileSystem.changeableByOthers(folder).value_or(true))
        return folder + " is in a place others could change";
    const auto written = fileSystem.replaceFileAtomicallyWithMode(settings.file->path, settings.file->content,
                                                                  perms::owner_read | perms::owner_write);
    if (!written) return written.error;
    return std::nullopt;
}

void AgentSignalFolder::remove(FileSystem& fileSystem, const std::string& folder) {
    for (const auto tool : SupportedAgentTool::allCases())
        if (const auto settings =
                AgentSignalSettings::forTool(tool, {.program = {}, .token = {}, .folder = folder});
            settings && settings->file)
            fileSystem.removeFile(settings->file->path);
    fileSystem.removeFile(folder);
}

} // namespace ovramac
