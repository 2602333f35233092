#pragma once

namespace ovramac {

// The tray icon's three faces: the link to the phone at a glance.
enum class TrayLook {
    disconnected, // not configured, or the server is out of reach: hollow and struck through
    idle,         // connected, the phone idle: an outline
    live,         // the phone is live: filled in the accent colour
};

} // namespace ovramac
