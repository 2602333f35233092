#include "TrayStatus.h"

#include <QStringList>

namespace ovramac {

TrayStatus TrayStatus::of(bool serverConnected, bool phoneLive, bool needsAttention,
                          const QString& statusLine, const std::optional<QString>& lastLaunch) {
    TrayStatus status;
    // Live counts only while connected: a stale flag must not light the icon of a dead link.
    status.look = !serverConnected ? TrayLook::disconnected : phoneLive ? TrayLook::live : TrayLook::idle;
    status.itemStatus = needsAttention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
    QStringList lines{QStringLiteral("OvraMac")};
    if (!statusLine.isEmpty()) lines << statusLine;
    if (lastLaunch && !lastLaunch->isEmpty()) lines << *lastLaunch;
    status.toolTip = lines.join(QLatin1Char('\n'));
    return status;
}

} // namespace ovramac
