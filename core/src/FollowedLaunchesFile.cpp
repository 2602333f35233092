#include "ovramac/FollowedLaunchesFile.h"

#include "ovramac/PrivateFile.h"

#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

using nlohmann::json;

bool isHex(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool isId(const std::string& text, char mark) {
    return text.size() > 1 && text.size() <= 12 && text[0] == mark &&
           text.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::optional<FollowedLaunch> decoded(const json& element) {
    if (!element.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = element.find(key);
        if (found == element.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto whole = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = element.find(key);
        if (found == element.end() || !found->is_number_integer()) return std::nullopt;
        const auto value = found->get<std::int64_t>();
        if (value < 0) return std::nullopt;
        return value;
    };
    const auto project = text("project");
    const auto path = text("path");
    const auto tool = text("tool");
    const auto token = text("token");
    const auto window = text("window");
    const auto pane = text("pane");
    const auto started = whole("startedAt");
    const auto panePid = whole("panePid");
    const auto answers = element.find("takesAnswers");
    if (!project || !path || !tool || !token || !window || !pane || !started || !panePid) return std::nullopt;
    // The token is matched in other processes' environments and the ids go to tmux: only their
    // own forms count.
    if (!isHex(*token) || !isId(*window, '@') || !isId(*pane, '%') || *panePid <= 1) return std::nullopt;
    if (answers == element.end() || !answers->is_boolean()) return std::nullopt;
    return FollowedLaunch{
        {*project, *path, *tool, *started, *token}, *window, *pane, *panePid, answers->get<bool>()};
}

} // namespace

std::string FollowedLaunchesFile::defaultPath(const FileSystem& fileSystem) {
    return fileSystem.homeDirectory() + "/.ovra/followed-agents.json";
}

std::optional<std::vector<FollowedLaunch>> FollowedLaunchesFile::decode(std::string_view bytes) {
    const auto document = json::parse(bytes, nullptr, false);
    if (!document.is_array()) return std::nullopt;
    std::vector<FollowedLaunch> launches;
    for (const auto& element : document)
        if (auto launch = decoded(element)) launches.push_back(std::move(*launch));
    return launches;
}

std::string FollowedLaunchesFile::encode(const std::vector<FollowedLaunch>& launches) {
    auto document = json::array();
    for (const auto& launch : launches)
        document.push_back({{"project", launch.labels.projectName},
                            {"path", launch.labels.projectPath},
                            {"tool", launch.labels.tool},
                            {"startedAt", launch.labels.startedAt},
                            {"token", launch.labels.token},
                            {"window", launch.windowId},
                            {"pane", launch.paneId},
                            {"panePid", launch.panePid},
                            {"takesAnswers", launch.takesAnswers}});
    // A folder name need not be UTF-8; the replacement keeps the rest of the list.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<FollowedLaunch> FollowedLaunchesFile::load(const FileSystem& fileSystem) {
    // It decides which panes the phone may type into: only a file of the user's alone counts.
    const auto file = PrivateFile::read(defaultPath(fileSystem), fileSystem);
    if (!file.usable()) return {};
    return decode(file.bytes).value_or(std::vector<FollowedLaunch>{});
}

WriteResult FollowedLaunchesFile::add(FileSystem& fileSystem, const FollowedLaunch& launch) {
    auto launches = load(fileSystem);
    launches.insert(launches.begin(), launch);
    if (launches.size() > kept) launches.resize(kept);
    const auto path = defaultPath(fileSystem);
    fileSystem.createDirectories(path.substr(0, path.rfind('/')));
    using std::filesystem::perms;
    return fileSystem.replaceFileAtomicallyWithMode(path, encode(launches),
                                                    perms::owner_read | perms::owner_write);
}

} // namespace ovramac
