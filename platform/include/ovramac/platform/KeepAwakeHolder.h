#pragma once

#include <functional>

namespace ovramac {

// Something that keeps the computer awake while it holds: a keep-awake child, or inhibitors held
// from the system's own services. Driven from one thread, the one it reports on.
class KeepAwakeHolder {
public:
    virtual ~KeepAwakeHolder() = default;

    // Asks for the hold unless it stands; it may only stand later, which `setOnChange` reports.
    virtual void hold() = 0;
    // Gives the hold up, or the request for it.
    virtual void release() = 0;
    // True only while the computer really is kept awake.
    virtual bool isHeld() = 0;
    // True when the hold was asked for and nothing on this system can grant it (no inhibitor
    // service, no keep-awake program), until something that might comes along.
    virtual bool isUnavailable() = 0;
    // Called whenever `isHeld` or `isUnavailable` changed on its own (a hold granted late, lost, or ended from outside).
    virtual void setOnChange(std::function<void()> changed) = 0;
};

} // namespace ovramac
