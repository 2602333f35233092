#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ovramac {

class MacCompanionState;

// The approved projects: heading, one row per project (or the empty note), and the add button.
class ProjectsSection final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsSection(MacCompanionState& state, QWidget* parent = nullptr);

    // The tool menu's title for a project's stored default tool.
    static QString toolTitle(const std::string& defaultTool);

private:
    void rebuildRows();
    void refreshActivity();

    MacCompanionState& m_state;
    QLabel* m_empty;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
};

} // namespace ovramac
