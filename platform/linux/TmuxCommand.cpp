/*
 * Runs tmux with a bounded wait and turns its output and exit status into a result or a refusal
 * text. Each call builds its program line from the stored one, so a run leaves no state behind for
 * the next. The static helpers prepare text for tmux's own parsing and check ids before they are
 * used as targets.
 */
#include "ovramac/platform/linux/TmuxCommand.h"

#include "ovramac/platform/linux/BoundedRun.h"

#include <unistd.h>

namespace ovramac {
namespace {

// The mark and one to eleven digits: "@3" passes for '@', while "@", "@3a" and "%3" do not.
bool isId(std::string_view id, char mark) {
    return id.size() > 1 && id.size() <= 12 && id[0] == mark &&
           id.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// What tmux says when no server runs.
bool saysNoServer(std::string_view output) {
    if (output.starts_with("no server running")) return true;
    if (!output.starts_with("error connecting to")) return false;
    const auto line = output.substr(0, output.find('\n'));
    return line.ends_with("(No such file or directory)") || line.ends_with("(Connection refused)");
}

// The first line tmux wrote, or what its exit says when it wrote none.
std::string refusal(const BoundedRun::Result& result) {
    // No exit status means the run hit its bound, so partial output is not quoted as the reason.
    if (!result.exitStatus)
        return "tmux did not answer within " + std::to_string(TmuxCommand::bound.count()) + " seconds";
    auto line = result.output.substr(0, result.output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (!line.empty()) return line;
    return "tmux exited with status " + std::to_string(*result.exitStatus);
}

} // namespace

TmuxCommand::TmuxCommand(ProgramLine tmux) : m_tmux(std::move(tmux)) {
    m_tmux.arguments.insert(m_tmux.arguments.begin(), "-u");
}

bool TmuxCommand::isInstalled() const {
    return ::access(m_tmux.program.c_str(), X_OK) == 0;
}

ProgramLine TmuxCommand::line(std::vector<std::string> arguments) const {
    ProgramLine line = m_tmux;
    line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
    return line;
}

TmuxCommand::Result TmuxCommand::run(std::vector<std::string> arguments) const {
    std::string whyNotStarted;
    const auto result =
        BoundedRun::run(line(std::move(arguments)), bound, {}, BoundedRun::Errors::inOutput, &whyNotStarted);
    if (!result) return {false, {}, m_tmux.program + ": " + whyNotStarted};
    const bool exited = result->exitStatus.has_value();
    // An empty status never equals 0, so a timed-out run falls through to the refusal below.
    if (result->exitStatus == 0) return {true, result->output, {}, false, true};
    return {false, {}, refusal(*result), exited && saysNoServer(result->output), exited};
}

std::string TmuxCommand::argument(std::string text) {
    // tmux reads a trailing ";" as the end of a command: "ls;" becomes "ls\;", while "a;b" stays
    // as it is.
    if (text.ends_with(';')) text.insert(text.size() - 1, 1, '\\');
    return text;
}

std::string TmuxCommand::formatEscaped(std::string_view text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '#') {
            escaped += text[i++];
            continue;
        }
        const auto run = text.find_first_not_of('#', i);
        const auto length = (run == std::string_view::npos ? text.size() : run) - i;
        const bool beforeStyle = run != std::string_view::npos && text[run] == '[';
        // Format expansion turns "##" back into "#", so "a#b" becomes "a##b"; a run right before
        // "[" is copied unchanged, as tmux does not halve it there.
        escaped.append(beforeStyle ? length : 2 * length, '#');
        i += length;
    }
    return escaped;
}

bool TmuxCommand::isWindowId(std::string_view id) {
    return isId(id, '@');
}

bool TmuxCommand::isPaneId(std::string_view id) {
    return isId(id, '%');
}

} // namespace ovramac
