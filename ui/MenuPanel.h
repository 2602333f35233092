#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ovramac {

class Companion;
class ProjectsSection;
class RecentLaunchesView;

// The panel that opens from the tray icon: status, settings, pause, projects, quit. It reads
// and writes the state object only and keeps no copies of its state.
class MenuPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MenuPanel(Companion& state, QWidget* parent = nullptr);

    // The status dot's colour for the connection and the phone.
    static QColor dotColor(bool serverConnected, bool phoneLive);
    static QColor dotColor(bool serverConnected, bool phoneLive, const QPalette& palette);

    // Sizes the panel to its content, the projects scrolling where the screen is too short.
    void fitContent();
    // A popup gets out of the way of the terminal a click started; a window of its own, with no
    // tray to open it again from, stays.
    void setClosesAfterLaunch(bool closes) { m_closesAfterLaunch = closes; }
    // Asks for the server's address and key, the saved address filled in.
    void changeServer();

signals:
    void quitRequested();
    // A dialog closed the panel: open it again, where it belongs, to show what changed.
    void reopenRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A modal dialog cannot open over a popup: the panel closes while it runs.
    void runDialog(const std::function<void()>& dialog);
    void refreshColors();
    void refreshTabOrder();
    void refreshStatus();
    // "Connect to Server..." as a button without a config file, else "Change Server..." as a link.
    void refreshServerButton();
    void refreshLastLaunched();
    void refreshTools();
    void refreshKeepAwake();
    void refreshVoiceLauncher();
    void refreshNotices();
    // The messages under the projects show while any of their rows does.
    void refreshMessages();

    void launchStarted();

    Companion& m_state;
    bool m_closesAfterLaunch = true;
    QLabel* m_dot;
    QLabel* m_status;
    QLabel* m_statusDetail;
    QPushButton* m_connect;
    QWidget* m_messages;
    QLabel* m_notices;
    QLabel* m_lastLaunched;
    RecentLaunchesView* m_recent;
    QWidget* m_activeRow;
    QLabel* m_bolt;
    QLabel* m_activeText;
    QLabel* m_ready;
    QCheckBox* m_keepAwake;
    QCheckBox* m_onlyWhileActive;
    QCheckBox* m_voiceLauncher;
    QPushButton* m_pause;
    ProjectsSection* m_projects;
    QPushButton* m_quit;
};

} // namespace ovramac
