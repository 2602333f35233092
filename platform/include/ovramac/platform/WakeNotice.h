#pragma once

#include <functional>

namespace ovramac {

// Tells when the computer has woken from sleep, on the thread that set the callback.
class WakeNotice {
public:
    virtual ~WakeNotice() = default;

    virtual void setOnWake(std::function<void()> woke) = 0;
};

} // namespace ovramac
