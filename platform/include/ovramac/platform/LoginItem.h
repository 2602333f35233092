#pragma once

#include "ovramac/platform/WriteResult.h"

namespace ovramac {

// Whether the app starts when the user logs in, as the desktop itself records it: the setting's
// value is what the desktop will do, never a copy kept beside it.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // On disk when it says so; the error says why not in the system's words.
    virtual WriteResult setEnabled(bool enabled) = 0;

    // Where the app cannot arrange it: never on, and a write says so.
    static LoginItem& none();
};

inline LoginItem& LoginItem::none() {
    class None final : public LoginItem {
    public:
        bool isEnabled() const override { return false; }
        WriteResult setEnabled(bool enabled) override {
            if (!enabled) return {true, {}};
            return {false, "starting at login is not available here"};
        }
    };
    static None item;
    return item;
}

} // namespace ovramac
