/*
 * Learns the user's PATH by having their login shell print it between two marker lines, then cuts
 * it out of the surrounding output. `read` builds and runs the printf line; `fromOutput` only
 * parses, so it needs no shell.
 */
#include "ovramac/platform/linux/LoginShellPath.h"

#include "ovramac/platform/linux/BoundedRun.h"

namespace ovramac {
namespace {

// Lines of their own around the answer, so that start-up files may print anything before or after.
constexpr std::string_view begin = "\n-- ovramac PATH begins --\n";
constexpr std::string_view end = "\n-- ovramac PATH ends --\n";

} // namespace

std::vector<std::string> LoginShellPath::read(const LoginShellCommand& shell,
                                              std::chrono::milliseconds bound) {
    // The markers lose their outer line feeds here because printf's format writes them back, so
    // the output holds `begin` and `end` exactly as `fromOutput` searches for them.
    const auto line = "printf '\\n%s\\n%s\\n%s\\n' '" + std::string(begin.substr(1, begin.size() - 2)) +
                      "' \"$PATH\" '" + std::string(end.substr(1, end.size() - 2)) + "'";
    const auto result = BoundedRun::run(shell.only(line), bound, end);
    // The exit status is not consulted, since the shell is killed once `end` arrives.
    return result ? fromOutput(result->output) : std::vector<std::string>{};
}

std::vector<std::string> LoginShellPath::fromOutput(std::string_view output) {
    const auto start = output.rfind(begin);
    if (start == std::string_view::npos) return {};
    const auto rest = output.substr(start + begin.size());
    const auto stop = rest.find(end);
    if (stop == std::string_view::npos) return {};

    std::vector<std::string> folders;
    std::string_view path = rest.substr(0, stop);
    while (!path.empty()) {
        const auto colon = path.find(':');
        const auto folder = path.substr(0, colon);
        if (!folder.empty()) folders.emplace_back(folder);
        // "/a::/b" leaves ":/b", then "/b", and gives two folders.
        path = colon == std::string_view::npos ? std::string_view{} : path.substr(colon + 1);
    }
    return folders;
}

} // namespace ovramac
