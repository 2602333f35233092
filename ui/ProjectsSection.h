#pragma once

#include "ovramac/ApprovedProject.h"

#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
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

    // How long a removed project can be put back.
    static constexpr int undoMilliseconds = 5000;

    // The rows scroll once they would be taller than `maximum` (at least one row stays shown).
    void limitRowsHeight(int maximum);
    // The height the rows take in the section now.
    int rowsHeight() const;

signals:
    // The add button was pressed; the panel runs the folder picker.
    void addFolderRequested();
    // A click on a project started it.
    void launchStarted();
    // The rows took another height: the panel fits itself to them again.
    void rowsResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void refreshActivity();
    void removeProject(const ApprovedProject& project);
    void undoRemove();
    void endUndo();

    MacCompanionState& m_state;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    // The last project removed, with its place in the list, while it can still be put back.
    QWidget* m_undoRow;
    QLabel* m_undoText;
    QPushButton* m_undo;
    QTimer m_undoTimer;
    std::optional<std::pair<ApprovedProject, std::size_t>> m_removed;
};

} // namespace ovramac
