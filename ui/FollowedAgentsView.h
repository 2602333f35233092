#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ovramac {

class Companion;
struct AgentReport;

// The agents the phone follows, under the name of their project: each with its state and an
// "Attach" button that opens a terminal on its window. Hidden while none is followed.
class FollowedAgentsView final : public QWidget {
    Q_OBJECT
public:
    explicit FollowedAgentsView(Companion& state, QWidget* parent = nullptr);

    // One agent as its row reads: "Claude Code: running" or "Claude Code: finished".
    static QString line(const AgentReport& report);

protected:
    // The panel it sits in is shown: what tmux holds now, not what the last pass saw.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    Companion& m_state;
    QVBoxLayout* m_rows;
    QLabel* m_attachFailure;
};

} // namespace ovramac
