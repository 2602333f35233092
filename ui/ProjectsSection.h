#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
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

    // The rows scroll once they would be taller than `maximum` (at least one row stays shown).
    void limitRowsHeight(int maximum);
    // The height the rows take in the section now.
    int rowsHeight() const;

signals:
    // The add button was pressed; the panel runs the folder picker.
    void addFolderRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void refreshActivity();

    MacCompanionState& m_state;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
};

} // namespace ovramac
