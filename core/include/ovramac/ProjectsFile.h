#pragma once

#include "ovramac/ApprovedProject.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

class FileSystem;

// The approved project list on disk: a JSON array, read once at start-up, rewritten whole.
struct ProjectsFile {
    struct Loaded {
        std::vector<ApprovedProject> projects;
        // A file was there but could not be decoded: its bytes must be kept aside before a save.
        bool undecodableFileFound = false;
    };

    // ~/.ovra/mac-projects.json
    static std::string defaultPath(const FileSystem& fileSystem);
    // Where an undecodable file's bytes are kept before a save replaces it.
    static std::string backupPath(const std::string& path);

    // All or nothing: one bad element gives nothing. Members other than the four are ignored.
    static std::optional<std::vector<ApprovedProject>> decode(std::string_view bytes);
    // Compact, members in the order id, name, path, defaultTool, "/" written as "\/".
    // Absent when a string is not valid UTF-8.
    static std::optional<std::string> encode(const std::vector<ApprovedProject>& projects);

    // A missing, unreadable or undecodable file gives an empty list; nothing is created or repaired.
    static Loaded load(const std::string& path, const FileSystem& fileSystem);
    // Creates the folder, then replaces the file atomically. With `keepExistingAside`, the bytes
    // now in the file are first copied to the backup path, and nothing is replaced if that fails.
    static bool save(const std::string& path, const std::vector<ApprovedProject>& projects,
                     FileSystem& fileSystem, bool keepExistingAside);
};

} // namespace ovramac
