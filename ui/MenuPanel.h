#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ovramac {

class MacCompanionState;

// The panel that opens from the tray icon: status, settings, pause, projects, quit. It reads
// and writes the state object only and keeps no copies of its state.
class MenuPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MenuPanel(MacCompanionState& state, QWidget* parent = nullptr);

    // The status dot's colour for the connection and the phone.
    static QColor dotColor(bool serverConnected, bool phoneLive);

signals:
    void quitRequested();

private:
    void refreshStatus();
    void refreshLastLaunched();
    void refreshTools();
    void refreshKeepAwake();
    void refreshVoiceLauncher();
    void refreshNotices();

    MacCompanionState& m_state;
    QLabel* m_dot;
    QLabel* m_status;
    QLabel* m_notices;
    QLabel* m_lastLaunched;
    QWidget* m_activeRow;
    QLabel* m_activeText;
    QLabel* m_ready;
    QCheckBox* m_keepAwake;
    QCheckBox* m_onlyWhileActive;
    QCheckBox* m_voiceLauncher;
    QPushButton* m_pause;
};

} // namespace ovramac
