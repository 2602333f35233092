#pragma once

#include <string>

namespace ovramac {

// Desktop notifications, text in UTF-8.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows `summary` with `body` below it. False when nothing here can show it.
    virtual bool notify(const std::string& summary, const std::string& body) = 0;
};

} // namespace ovramac
