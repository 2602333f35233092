/*
 * Keeps the approved projects in a JSON array on disk. Loading has PrivateFile grade the file,
 * decodes it as a whole, then sorts the entries into usable and refused ones. Saving encodes the
 * list, sets the old file aside if asked, and replaces it atomically.
 */
#include "ovramac/ProjectsFile.h"

#include "ovramac/PrivateFile.h"
#include "ovramac/ProjectList.h"
#include "ovramac/platform/FileSystem.h"

#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // "/a/b.json" gives "/a", "/b.json" gives "/", and a bare "b.json" gives the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The file's form escapes every slash, which nlohmann/json never does. A "/" byte can only stand
// inside a JSON string (UTF-8 continuation bytes never equal it), so escaping them all is exact.
std::string escapeSlashes(const std::string& json) {
    std::string escaped;
    // Leaves room for one slash in every eight bytes; with more, the string simply grows.
    escaped.reserve(json.size() + json.size() / 8);
    for (char c : json) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::string ProjectsFile::defaultPath(const FileSystem& fileSystem) {
    return fileSystem.homeDirectory() + "/.ovra/mac-projects.json";
}

std::string ProjectsFile::backupPath(const std::string& path) {
    return path + ".bak";
}

std::optional<std::vector<ApprovedProject>> ProjectsFile::decode(std::string_view bytes) {
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (!document.is_array()) return std::nullopt;
    std::vector<ApprovedProject> projects;
    projects.reserve(document.size());
    for (const auto& element : document) {
        // One malformed element fails the whole list. Skipping it would hand callers a shorter
        // list that looks complete, and saving that would lose the entry.
        if (!element.is_object()) return std::nullopt;
        auto id = stringMember(element, "id");
        auto name = stringMember(element, "name");
        auto path = stringMember(element, "path");
        auto defaultTool = stringMember(element, "defaultTool");
        if (!id || !name || !path || !defaultTool) return std::nullopt;
        projects.push_back({std::move(*id), std::move(*name), std::move(*path), std::move(*defaultTool)});
    }
    return projects;
}

std::optional<std::string> ProjectsFile::encode(const std::vector<ApprovedProject>& projects) {
    auto document = nlohmann::ordered_json::array();
    for (const auto& project : projects)
        document.push_back(element<nlohmann::ordered_json>(project));
    try {
        // dump() throws when a name or path is not UTF-8, and the caller then gets nullopt instead
        // of partial text.
        return escapeSlashes(document.dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

ProjectsFile::Loaded ProjectsFile::load(const std::string& path, const FileSystem& fileSystem) {
    auto file = PrivateFile::read(path, fileSystem);
    Loaded loaded;
    // Set before any return, so a caller can see why the list is empty.
    loaded.standing = file.standing;
    if (file.standing == PrivateFile::Standing::missing || file.refused()) return loaded;
    // What is left here but not usable is treated like text that does not decode.
    auto projects = file.usable() ? decode(file.bytes) : std::nullopt;
    if (!projects) {
        loaded.undecodableFileFound = true;
        return loaded;
    }
    // Entries with unusable text are kept apart instead of dropped, so the caller still knows of
    // them.
    for (auto& project : *projects)
        (ProjectList::isUsable(project) ? loaded.projects : loaded.refused).push_back(std::move(project));
    // The raw bytes are handed over only after a successful decode; the projects hold their own
    // strings, so moving the bytes does not disturb them.
    loaded.bytes = std::move(file.bytes);
    return loaded;
}

WriteResult ProjectsFile::keepAside(const std::string& path, FileSystem& fileSystem) {
    return fileSystem.copyFileAtomically(path, backupPath(path));
}

WriteResult ProjectsFile::save(const std::string& path, const std::vector<ApprovedProject>& projects,
                               FileSystem& fileSystem, bool keepExistingAside) {
    // A failure here is ignored: the write below then fails in its turn.
    fileSystem.createDirectories(parentOf(path));
    const auto bytes = encode(projects);
    // Encoding comes before the backup, so a list that cannot be encoded leaves both files as they
    // were.
    if (!bytes) return {false, "a name or path is not valid text"};
    // The copy must succeed before the file is replaced. If it fails, its error is returned and
    // the existing file stays in place, since it may be the only copy of the contents.
    if (keepExistingAside && fileSystem.exists(path))
        if (auto kept = keepAside(path, fileSystem); !kept) return kept;
    return fileSystem.replaceFileAtomically(path, *bytes);
}

} // namespace ovramac
