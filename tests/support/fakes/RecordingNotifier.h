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
    // What each notification offered, in the same order.
    std::vector<NotificationAction> actions;

    using Notifier::notify;
    bool notify(const std::string& summary, const std::string& body, NotificationAction action) override {
        shown.push_back({summary, body});
        actions.push_back(std::move(action));
        return shows;
    }
};

} // namespace ovramac::testing
