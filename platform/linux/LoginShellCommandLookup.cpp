/*
 * Finds the first of several command names that the user's login shell knows, by having that shell
 * test them in order and print the answer between two markers. The run is bounded in time, and a
 * shell that fails to start or prints no complete answer gives the same result as one that knows
 * none.
 */
#include "ovramac/platform/linux/LoginShellCommandLookup.h"

#include "ovramac/platform/ShellQuoted.h"
#include "ovramac/platform/linux/BoundedRun.h"

namespace ovramac {
namespace {

// Lines of their own around the answer, so that start-up files may print anything before or after.
constexpr std::string_view begin = "\n-- ovramac command begins --\n";
constexpr std::string_view end = "\n-- ovramac command ends --\n";

// Drops the line break at each end of the marker, since the printf format in firstKnown supplies
// them.
std::string marker(std::string_view text) {
    return shellQuoted(text.substr(1, text.size() - 2));
}

} // namespace

LoginShellCommandLookup::LoginShellCommandLookup(LoginShellCommand shell, std::chrono::milliseconds bound)
    : m_shell(std::move(shell)), m_bound(bound) {}

std::optional<std::string>
LoginShellCommandLookup::firstKnown(std::span<const std::string_view> names) const {
    if (names.empty()) return std::nullopt;
    // An empty answer between the markers says the shell knows none of them.
    std::string words;
    for (const auto name : names)
        words += " " + shellQuoted(name);
    const auto line = "ovramac_found=; for ovramac_name in" + words +
                      "; do if command -v \"$ovramac_name\" >/dev/null 2>&1; then "
                      "ovramac_found=$ovramac_name; break; fi; done; printf '\\n%s\\n%s\\n%s\\n' " +
                      marker(begin) + " \"$ovramac_found\" " + marker(end);
    // Reading stops at the end marker, so a shell that lingers afterwards does not use up the
    // bound.
    const auto result = BoundedRun::run(m_shell.only(line), m_bound, end);
    return result ? fromOutput(result->output) : std::nullopt;
}

std::optional<std::string> LoginShellCommandLookup::fromOutput(std::string_view output) {
    const auto start = output.rfind(begin);
    if (start == std::string_view::npos) return std::nullopt;
    const auto rest = output.substr(start + begin.size());
    const auto stop = rest.find(end);
    // With nothing found, the end marker follows the begin marker directly and stop is 0; for
    // "git" it is 3.
    if (stop == std::string_view::npos || stop == 0) return std::nullopt;
    return std::string(rest.substr(0, stop));
}

} // namespace ovramac
