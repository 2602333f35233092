#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ovramac {

class Companion;
struct RecentLaunch;

// The "Recent" list under the last-launched row: closed until clicked, one line per launch.
class RecentLaunchesView final : public QWidget {
    Q_OBJECT
public:
    explicit RecentLaunchesView(Companion& state, QWidget* parent = nullptr);

    // One launch as its line reads: time, project, tool, prompt, and who started it.
    static QString line(const RecentLaunch& launch);
    // What a click on a line does, as its tooltip says.
    static QString actionText(const RecentLaunch& launch);

signals:
    // A click on a line opened its project again.
    void launchStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Opens the project again with the tool, while it is approved.
    void openAgain(const RecentLaunch& launch);

    Companion& m_state;
    QToolButton* m_toggle;
    QWidget* m_list;
    QVBoxLayout* m_lines;
};

} // namespace ovramac
