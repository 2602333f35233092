#include "ovramac/TerminalLauncher.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/platform/FileSystem.h"
#include "ovramac/platform/ProcessRunner.h"
#include "ovramac/platform/TerminalProgram.h"

#include <algorithm>
#include <array>
#include <random>

namespace ovramac {
namespace {

using Tool = SupportedAgentTool::Case;

// The tool's own words for its last session ("claude --continue"), after each of its commands and
// the launch's `arguments` (which go before Codex's "resume", among its own options).
std::string resumed(SupportedAgentTool tool, std::string_view program, const std::string& arguments = {}) {
    std::string line = std::string(program) + arguments;
    for (const auto argument : tool.resumeArguments())
        line += " " + std::string(argument);
    return line;
}

// Resuming runs the tool's command and nothing else: no application opens an old session.
std::string resumePart(SupportedAgentTool tool, const std::string& arguments) {
    if (tool == SupportedAgentTool::grokBuild)
        return " && if command -v agent >/dev/null 2>&1; then " + resumed(tool, "agent") + "; else " +
               resumed(tool, "cursor-agent") + "; fi";
    return " && " + resumed(tool, tool.candidateBinaries().front(), arguments);
}

// `fallback` opens the tool's application where its command is missing; empty where there is none.
// `arguments` are shell words, each after a space, that follow the tool's own command.
std::string toolPart(Tool tool, const std::string& quotedPrompt, const std::string& fallback,
                     const std::string& arguments) {
    const bool withPrompt = !quotedPrompt.empty();
    switch (tool) {
    case Tool::codex:
        return (" && codex" + arguments) + (withPrompt ? " " + quotedPrompt : "");
    case Tool::gemini:
        return (" && gemini" + arguments) + (withPrompt ? " -i " + quotedPrompt : "");
    case Tool::opencode:
        return withPrompt ? " && opencode run" + arguments + " " + quotedPrompt : " && opencode" + arguments;
    case Tool::antigravity: {
        // agy when it is on the path, else the application opened on the folder. Only the
        // search decides: an agent that exits non-zero never starts another program.
        const auto agy = "agy " + (withPrompt ? quotedPrompt : std::string("."));
        if (fallback.empty()) return " && " + agy;
        return " && if command -v agy >/dev/null 2>&1; then " + agy + "; else " + fallback + "; fi";
    }
    case Tool::grokBuild:
        if (withPrompt)
            return " && if command -v agent >/dev/null 2>&1; then agent " + quotedPrompt +
                   "; elif command -v cursor-agent >/dev/null 2>&1; then cursor-agent " + quotedPrompt +
                   "; else cursor .; fi";
        if (fallback.empty()) return " && cursor .";
        return " && if command -v cursor >/dev/null 2>&1; then cursor .; else " + fallback + "; fi";
    case Tool::claude:
        break;
    }
    return (" && claude" + arguments) + (withPrompt ? " " + quotedPrompt : "");
}

// Searched in this order, before the folders of the user's search path.
std::array<std::string, 4> searchDirectories(const FileSystem& fileSystem) {
    const auto home = fileSystem.homeDirectory();
    return {"/opt/homebrew/bin", "/usr/local/bin", home + "/.local/bin", home + "/.gemini/antigravity/bin"};
}

// The absolute folders of the search path that the fixed ones do not already cover, each once.
std::vector<std::string> furtherDirectories(const std::vector<std::string>& searchPath,
                                            const std::array<std::string, 4>& fixed) {
    std::vector<std::string> further;
    for (auto folder : searchPath) {
        // A relative entry would depend on the app's own working folder.
        if (!folder.starts_with('/')) continue;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder == "/") folder.clear();
        if (std::find(fixed.begin(), fixed.end(), folder) == fixed.end() &&
            std::find(further.begin(), further.end(), folder) == further.end())
            further.push_back(std::move(folder));
    }
    return further;
}

template <class Directories>
bool hasExecutable(SupportedAgentTool tool, const Directories& directories, const FileSystem& fileSystem) {
    for (const auto name : tool.candidateBinaries())
        for (const auto& directory : directories)
            if (fileSystem.isExecutable(directory + "/" + std::string(name))) return true;
    return false;
}

// The first fixed folder that holds one of the tool's executables and that the search path does not
// name: the launch shell may not look there by itself.
std::optional<std::string> folderOffThePath(SupportedAgentTool tool, const std::array<std::string, 4>& fixed,
                                            const std::vector<std::string>& searchPath,
                                            const FileSystem& fileSystem) {
    for (const auto& directory : fixed) {
        if (std::find(searchPath.begin(), searchPath.end(), directory) != searchPath.end()) continue;
        for (const auto name : tool.candidateBinaries())
            if (fileSystem.isExecutable(directory + "/" + std::string(name))) return directory;
    }
    return std::nullopt;
}

// The desktop applications the platform has for a tool count when none of its executables was
// found in the fixed folders.
bool isInstalled(SupportedAgentTool tool, const std::array<std::string, 4>& directories,
                 const std::vector<std::string>& further, const FileSystem& fileSystem,
                 const ToolFallbacks& fallbacks) {
    if (hasExecutable(tool, directories, fileSystem)) return true;
    for (const auto& application : fallbacks.applications(tool.id()))
        if (fileSystem.exists(application)) return true;
    return hasExecutable(tool, further, fileSystem);
}

// A reason as it goes into a sentence that ends with its own full stop; one always says something.
std::string sentencePart(std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || static_cast<unsigned char>(reason.back()) <= ' '))
        reason.pop_back();
    return reason.empty() ? "no reason given" : reason;
}

} // namespace

TerminalLauncher::AgentPrompt TerminalLauncher::agentPrompt(const std::optional<std::string>& prompt) {
    if (!prompt) return {};
    // No shell word can carry a NUL: the argument list would end there.
    std::string text = *prompt;
    std::erase(text, '\0');
    auto kept = UnicodeText::trimmed(text);
    const bool shortened = kept.size() > maximumPromptBytes;
    kept = UnicodeText::trimmed(UnicodeText::prefixWithin(kept, maximumPromptBytes));
    // A leading space keeps every agent's option parser from reading the prompt as an option.
    return {(kept.starts_with('-') ? " " : "") + std::string(kept), shortened};
}

std::string TerminalLauncher::command(const LaunchRequest& request, const ToolFallbacks& fallbacks,
                                      const std::string& addedFolder,
                                      const std::vector<std::string>& toolArguments) {
    const auto prompt = agentPrompt(request.initialPrompt).text;
    const auto tool = request.launchedTool();
    // Last on PATH: whatever the shell finds by itself still comes first.
    const auto path = addedFolder.empty() ? "" : " && PATH=\"$PATH\":" + shellQuoted(addedFolder);
    std::string arguments;
    for (const auto& argument : toolArguments)
        arguments += " " + shellQuoted(argument);
    if (request.resume && canResume(tool))
        return "cd " + shellQuoted(request.project.path) + path + resumePart(tool, arguments);
    return "cd " + shellQuoted(request.project.path) + path +
           toolPart(tool.value(), prompt.empty() ? "" : shellQuoted(prompt),
                    fallbacks.openLine(tool.id()).value_or(std::string()), arguments);
}

bool TerminalLauncher::isFound(SupportedAgentTool tool, const LaunchPlatform& platform) {
    const auto directories = searchDirectories(platform.fileSystem);
    if (isInstalled(tool, directories, furtherDirectories(platform.searchPath, directories),
                    platform.fileSystem, platform.fallbacks))
        return true;
    return platform.shell.firstKnown(tool.candidateBinaries()).has_value();
}

LaunchOutcome TerminalLauncher::launch(const LaunchRequest& request, TerminalMode where,
                                       LaunchPlatform& platform, std::optional<std::int64_t> followedFrom,
                                       const std::optional<SpokenLaunch>& spoken) {
    using Kind = LaunchOutcome::Kind;
    const auto& path = request.project.path;
    // A relative path would be taken from wherever the shell starts ("-" even means $OLDPWD):
    // only an absolute folder was ever approved. A NUL would end the path short of what was approved.
    if (!path.starts_with('/') || path.find('\0') != std::string::npos || !platform.fileSystem.exists(path))
        return {Kind::folderGone, request, {}};
    const auto tool = request.launchedTool();
    if (!isFound(tool, platform)) return {Kind::toolMissing, request, {}};
    // Found in a fixed folder the shell's PATH may lack: the line adds it, so the shell finds it too.
    const auto added = folderOffThePath(tool, searchDirectories(platform.fileSystem), platform.searchPath,
                                        platform.fileSystem);
    // Only a followed launch speaks: its pane is the one whose agent the signals are told apart by.
    const auto* signals = followedFrom && spoken ? &spoken->settings : nullptr;
    const auto line = command(request, platform.fallbacks, added.value_or(std::string()),
                              signals ? signals->arguments : std::vector<std::string>{});
    std::optional<AgentLabels> follow;
    if (followedFrom)
        follow = AgentLabels{request.project.name, path, std::string(tool.id()), *followedFrom,
                             signals ? spoken->launch : newToken()};
    const auto opened =
        platform.terminal.open({request.project.name, path, line, where, request.toolDisplayName(), follow,
                                signals ? signals->environment : Environment{}},
                               platform.processes);
    // The agent runs in its pane whether or not a window could show it: it is followed either way.
    std::optional<FollowedLaunch> followed;
    if (follow && !opened.paneId.empty())
        followed =
            FollowedLaunch{*follow, opened.windowId, opened.paneId, opened.panePid, takesAnswers(request)};
    switch (opened.kind) {
    case TerminalOpenResult::Kind::opened:
        return {Kind::started, request, {}, opened.windowId, std::move(followed), opened.inTmuxBecause};
    case TerminalOpenResult::Kind::terminalFailed:
        return {Kind::terminalFailed, request, sentencePart(opened.reason), {},
                std::move(followed),  {},      opened.missingProgram};
    case TerminalOpenResult::Kind::tmuxRefused:
        break;
    }
    return {Kind::tmuxRefused,   request, sentencePart(opened.reason), {},
            std::move(followed), {},      opened.missingProgram};
}

bool TerminalLauncher::canResume(SupportedAgentTool tool) {
    return !tool.resumeArguments().empty();
}

bool TerminalLauncher::takesAnswers(const LaunchRequest& request) {
    if (request.resume) return true;
    const bool withPrompt = !agentPrompt(request.initialPrompt).text.empty();
    return !(withPrompt && request.launchedTool() == SupportedAgentTool::opencode);
}

std::string TerminalLauncher::newToken() {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::random_device random;
    std::string token;
    for (int word = 0; word < 4; ++word)
        for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4)
            token += digits[value & 0xf];
    return token;
}

std::vector<SupportedAgentTool>
TerminalLauncher::detectInstalledTools(const FileSystem& fileSystem, const ToolFallbacks& fallbacks,
                                       const std::vector<std::string>& searchPath) {
    const auto directories = searchDirectories(fileSystem);
    const auto further = furtherDirectories(searchPath, directories);
    std::vector<SupportedAgentTool> installed;
    for (const auto tool : SupportedAgentTool::allCases())
        if (isInstalled(tool, directories, further, fileSystem, fallbacks)) installed.push_back(tool);
    return installed;
}

} // namespace ovramac
