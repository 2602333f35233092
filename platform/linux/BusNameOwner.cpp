#include "ovramac/platform/linux/BusNameOwner.h"

#include "ovramac/platform/linux/BusDaemon.h"

#include <QDBusServiceWatcher>

namespace ovramac {

BusNameOwner::BusNameOwner(QDBusConnection bus, const QString& name, QObject* parent) : QObject(parent) {
    auto* watcher = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& now) { take(now); });
    // The bus sends its answer and its notices of changes in the order they happened: whichever
    // comes last is the newest.
    BusDaemon::owner(bus, name, this, [this](const QString& owner) { take(owner); });
}

void BusNameOwner::take(const QString& owner) {
    m_owner = owner;
    if (m_known) return;
    m_known = true;
    emit known();
}

} // namespace ovramac
