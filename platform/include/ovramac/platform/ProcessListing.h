#pragma once

#include "ovramac/platform/ListedProcess.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovramac {

// The processes running now, as text.
class ProcessListing {
public:
    virtual ~ProcessListing() = default;

    // One command name or executable path per line; nothing when the list cannot be read.
    virtual std::optional<std::string> commandNames() = 0;

    // The same processes in one look, each with its working directory where `wantsDirectory` asks
    // for it by the command name: reading a directory costs a system call per process. This form
    // knows no directories (ps has no such column).
    virtual std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view commandName)>& wantsDirectory) {
        static_cast<void>(wantsDirectory);
        const auto names = commandNames();
        if (!names) return std::nullopt;
        std::vector<ListedProcess> listed;
        std::string_view rest = *names;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            listed.push_back({std::string(rest.substr(0, end)), {}});
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
        return listed;
    }
};

} // namespace ovramac
