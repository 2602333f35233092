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
    // The StatusNotifierItem status: "NeedsAttention" only while something waits for the user,
    // "Active" otherwise, setup included (hosts hide passive items, and a hidden icon cannot ask
    // for setup; some paint attention as an alarm, which a live phone is not).
    QString itemStatus;

    // `needsAttention`: something only the user can answer or put right, such as a failed save,
    // a refused key, or an agent that asks for permission or waits for an answer.
    static TrayStatus of(bool serverConnected, bool phoneLive, bool needsAttention, const QString& statusLine,
                         const std::optional<QString>& lastLaunch);

    bool operator==(const TrayStatus&) const = default;
};

} // namespace ovramac
