#pragma once

#include "ovramac/platform/Notifier.h"

#include <QTimer>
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
    // Taken, and later told as unshown, as a service that refuses it.
    bool refusesLater = false;
    std::vector<Shown> shown;
    // What each notification offered, in the same order.
    std::vector<NotificationAction> actions;

    using Notifier::notify;
    bool notify(const std::string& summary, const std::string& body, NotificationAction action) override {
        shown.push_back({summary, body});
        actions.push_back(std::move(action));
        if (shows && refusesLater)
            QTimer::singleShot(0, [this, summary, body] { tellUnshown(summary, body); });
        return shows;
    }
};

} // namespace ovramac::testing
