#pragma once

#include "TrayStatus.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAction;
class QIcon;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;

namespace ovramac {

class Companion;
class MenuPanel;
class StatusNotifierItem;

// The status item: the tray icon that follows the phone, and the panel it opens. Where no tray
// exists the panel becomes a small ordinary window, so the app stays usable.
class TrayController final : public QObject {
    Q_OBJECT
public:
    // Asks whether someone holds a name on the session bus, as the platform asks it, and is
    // answered later on this thread; without it the tray is only ever Qt's own icon.
    using SessionNameHeld = std::function<void(const QString& name, std::function<void(bool held)> answered)>;

    explicit TrayController(Companion& state, SessionNameHeld nameHeld = {}, QObject* parent = nullptr);
    ~TrayController() override;

    void showPanel();
    void togglePanel();
    // The version and the licence, in a window of its own; shown again rather than twice.
    void showAbout();
    // The panel, built on first use.
    MenuPanel* panel();
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Our own StatusNotifierItem, while a host's watcher has it; null otherwise.
    StatusNotifierItem* statusNotifierItem() const { return m_item; }
    // What the icon and its tooltip show now.
    const TrayStatus& status() const { return m_status; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshStatus();
    // Something waits for the user: the item asks for attention while it does.
    bool needsAttention() const;
    static QIcon itemIcon(TrayLook look);
    void lookForTray();
    // Asks the bus for a StatusNotifierItem host's watcher where ours could stand in for Qt's
    // icon; false where it is not asked. The answer goes on looking.
    bool askForWatcher();
    bool useStatusNotifierItem();
    void lookForQtTray();
    void trayFound();
    void placePanel();
    // The panel's window kind for a tray or for none.
    void setPanelMode();
    void leaveWindowed();

    Companion& m_state;
    SessionNameHeld m_nameHeld;
    QSystemTrayIcon* m_tray;
    QMenu* m_menu;
    QAction* m_changeServer;
    MenuPanel* m_panel = nullptr;
    QPointer<QMessageBox> m_about;
    StatusNotifierItem* m_item = nullptr;
    bool m_askingForWatcher = false;
    TrayStatus m_status;
    // Drawn for this palette; drawn again when the desktop changes it.
    QPalette m_iconPalette;
    QTimer m_trayWatch;
    int m_trayChecks = 0;
    // No tray when we started: the panel is a plain window until one turns up.
    bool m_windowed = false;
};

} // namespace ovramac
