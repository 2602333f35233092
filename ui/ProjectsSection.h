#pragma once

#include "ovramac/ApprovedProject.h"

#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ovramac {

class Companion;

// The approved projects: heading, one row per project (or the empty note), and the add button.
class ProjectsSection final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsSection(Companion& state, QWidget* parent = nullptr);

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
    // The rows were made again: the panel puts them back in its Tab order.
    void rowsRebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A place in the list as shown: a project, or one just removed that can still be put back.
    struct Slot {
        ApprovedProject project;
        bool removed = false;
        // Ends the offer to put a removed project back.
        QTimer* undoTimer = nullptr;
    };

    void rebuildRows();
    // The slots for the list as it is now: removed ones stay where they were, under the project
    // that was above them.
    void reconcileSlots();
    QWidget* projectRow(const ApprovedProject& project);
    QWidget* undoRow(const Slot& slot);
    void refreshActivity();
    void removeProject(const ApprovedProject& project);
    void undoRemove(const std::string& id);
    void endUndo(const std::string& id);

    Companion& m_state;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    std::vector<Slot> m_slots;
    // The project whose removal is being saved: its row becomes its offer to undo.
    std::string m_removing;
    // Its undo comes back as a project in the place of its offer.
    std::string m_restoring;
    // A project row's height, which its offer to undo keeps so that the rows under it stay put.
    int m_rowHeight = 0;
};

} // namespace ovramac
