#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QMenu;
class QMessageBox;
class QSystemTrayIcon;

namespace ovramac {

class MacCompanionState;
class MenuPanel;

// The status item: the tray icon that follows the phone, and the panel it opens. Where no tray
// exists the panel becomes a small ordinary window, so the app stays usable.
class TrayController final : public QObject {
    Q_OBJECT
public:
    explicit TrayController(MacCompanionState& state, QObject* parent = nullptr);
    ~TrayController() override;

    void showPanel();
    void togglePanel();
    // The version and the licence, in a window of its own; shown again rather than twice.
    void showAbout();
    MenuPanel* panel() const { return m_panel; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcon();
    void lookForTray();
    void placePanel();

    MacCompanionState& m_state;
    QSystemTrayIcon* m_tray;
    QMenu* m_menu;
    MenuPanel* m_panel;
    QPointer<QMessageBox> m_about;
    QTimer m_trayWatch;
    int m_trayChecks = 0;
    // No tray when we started: the panel is a plain window until one turns up.
    bool m_windowed = false;
};

} // namespace ovramac
