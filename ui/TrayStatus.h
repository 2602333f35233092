#pragma once

#include "TrayLook.h"

#include <QString>
#include <optional>

namespace ovramac {

// What the tray says about the app: the icon's face, the tooltip and the status. Decided once
// from the state, shown by every tray host.
struct TrayStatus {
    TrayLook look = TrayLook::disconnected;
    // "OvraMac", the status line, and the last launch when there was one, one per line.
    QString toolTip;
    // The StatusNotifierItem status: "Passive" while nothing is configured, "Active" while there is
    // a server to reach (hosts that hide passive items keep the icon of an app that is offline),
    // "NeedsAttention" while live.
    QString itemStatus;

    static TrayStatus of(bool serverConnected, bool phoneLive, bool configured, const QString& statusLine,
                         const std::optional<QString>& lastLaunch);

    bool operator==(const TrayStatus&) const = default;
};

} // namespace ovramac
