#pragma once

#include <QDateTime>
#include <QString>

namespace ovramac {

// One launch as the panel's "Recent" list shows it. Kept in memory only.
struct RecentLaunch {
    QDateTime time;
    QString project;
    QString tool;
    // The first characters of the initial prompt; empty without one.
    QString prompt;
    bool fromPhone = false;
    // What opens the project again: its id in the list, and the tool that started.
    QString projectId;
    QString toolId;
    // The tmux window it runs in, to attach to; empty for a launch in a terminal window.
    QString windowId = {};

    bool operator==(const RecentLaunch&) const = default;
};

} // namespace ovramac
