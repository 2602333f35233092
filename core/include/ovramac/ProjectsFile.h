#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/PrivateFile.h"
#include "ovramac/platform/FileSystem.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The approved project list on disk: a JSON array, read at start-up and again before each change
// (and by the command line), rewritten whole.
struct ProjectsFile {
    struct Loaded {
        std::vector<ApprovedProject> projects;
        // Elements whose path or name is not usable text: left out of the list, and written back
        // as they were by the next save, so that nothing the file held is lost.
        std::vector<ApprovedProject> refused;
        // A file was there but could not be decoded (or was too large): its bytes must be kept
        // aside before a save.
        bool undecodableFileFound = false;
        PrivateFile::Standing standing = PrivateFile::Standing::missing;
        // What the file held, when it was used.
        std::optional<std::string> bytes;
    };

    // ~/.ovra/mac-projects.json
    static std::string defaultPath(const FileSystem& fileSystem);
    // Where an undecodable file's bytes are kept before a save replaces it.
    static std::string backupPath(const std::string& path);

    // All or nothing: one bad element gives nothing. Members other than the four are ignored.
    static std::optional<std::vector<ApprovedProject>> decode(std::string_view bytes);
    // One project as a JSON object with its four members, added in the order id, name, path,
    // defaultTool; `Json` is the caller's kind of JSON value (ordered for the file).
    template <class Json> static Json element(const ApprovedProject& project) {
        Json element;
        element["id"] = project.id;
        element["name"] = project.name;
        element["path"] = project.path;
        element["defaultTool"] = project.defaultTool;
        return element;
    }

    // Compact, members in the order id, name, path, defaultTool, "/" written as "\/".
    // Absent when a string is not valid UTF-8.
    static std::optional<std::string> encode(const std::vector<ApprovedProject>& projects);

    // A missing, unreadable, undecodable or too large file gives an empty list, and so does one
    // that someone else could have changed; nothing is created or repaired.
    static Loaded load(const std::string& path, const FileSystem& fileSystem);
    // Copies the file's bytes, whatever their size, to the backup path.
    static WriteResult keepAside(const std::string& path, FileSystem& fileSystem);
    // Creates the folder, then replaces the file atomically. With `keepExistingAside`, the bytes
    // now in the file are first copied to the backup path, and nothing is replaced if that fails.
    static WriteResult save(const std::string& path, const std::vector<ApprovedProject>& projects,
                            FileSystem& fileSystem, bool keepExistingAside);
};

} // namespace ovramac
