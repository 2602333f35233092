#pragma once

#include "ovramac/platform/Notifier.h"

#include <string>
#include <vector>

namespace ovramac::testing {

// Records each notification instead of showing it; answers as told.
class RecordingNotifier final : public Notifier {
public:
    struct Shown {
        std::string summary;
        std::string body;
        bool operator==(const Shown&) const = default;
    };

    bool shows = true;
    std::vector<Shown> shown;

    bool notify(const std::string& summary, const std::string& body) override {
        shown.push_back({summary, body});
        return shows;
    }
};

} // namespace ovramac::testing
