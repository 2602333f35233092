#pragma once

#include <functional>
#include <string>
#include <utility>

namespace ovramac {

// What a notification offers to do, where the notification service shows actions.
struct NotificationAction {
    // The button's words ("Open Again").
    std::string label;
    // Run on the main thread when the user picks the button; empty: no button.
    std::function<void()> run;
    // Run when the notification itself is clicked; empty: a click only dismisses it. Never the
    // button's action unless it is as harmless: a click is easily made.
    std::function<void()> onClick = {};
    // What the click does, for services that name it.
    std::string clickLabel = {};
};

// Desktop notifications, text in UTF-8.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows `summary` with `body` below it, offering `action` where the service can. False when
    // nothing here can show it, as far as is known at once.
    virtual bool notify(const std::string& summary, const std::string& body, NotificationAction action) = 0;
    bool notify(const std::string& summary, const std::string& body) { return notify(summary, body, {}); }

    // Told, later and on the main thread, of a notification `notify` took that no service showed
    // after all (none answered, or it refused), so that it can be shown some other way.
    using Unshown = std::function<void(const std::string& summary, const std::string& body)>;
    void setUnshown(Unshown told) { m_unshown = std::move(told); }

protected:
    void tellUnshown(const std::string& summary, const std::string& body) const {
        if (m_unshown) m_unshown(summary, body);
    }

private:
    Unshown m_unshown;
};

} // namespace ovramac
