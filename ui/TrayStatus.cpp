#include "TrayStatus.h"

#include <QStringList>

namespace ovramac {

TrayStatus TrayStatus::of(bool serverConnected, bool phoneLive, bool configured, const QString& statusLine,
                          const std::optional<QString>& lastLaunch) {
    TrayStatus status;
    // Live counts only while connected: a stale flag must not light the icon of a dead link.
    status.look = !serverConnected ? TrayLook::disconnected : phoneLive ? TrayLook::live : TrayLook::idle;
    switch (status.look) {
    case TrayLook::disconnected:
        status.itemStatus = configured ? QStringLiteral("Active") : QStringLiteral("Passive");
        break;
    case TrayLook::idle:
        status.itemStatus = QStringLiteral("Active");
        break;
    case TrayLook::live:
        status.itemStatus = QStringLiteral("NeedsAttention");
        break;
    }
    QStringList lines{QStringLiteral("OvraMac")};
    if (!statusLine.isEmpty()) lines << statusLine;
    if (lastLaunch && !lastLaunch->isEmpty()) lines << *lastLaunch;
    status.toolTip = lines.join(QLatin1Char('\n'));
    return status;
}

} // namespace ovramac
