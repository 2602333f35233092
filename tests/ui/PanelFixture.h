#pragma once

#include "MenuPanel.h"

#include "fixtures/CompanionFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPalette>
#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <vector>

namespace ovramac::testing {

// A desktop's dark theme, as a platform theme would set it.
inline QPalette darkPalette() {
    QPalette palette(QColor(0x3a, 0x3a, 0x3c), QColor(0x26, 0x26, 0x28));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, QColor(0xec, 0xec, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1e));
    return palette;
}

// The panel on a real state object in a temp home.
class PanelFixture : public CompanionFixture {
protected:
    // Settled, the panel has its final size; the state's loop may have taken a pass by then.
    MenuPanel& open(bool settled = true) {
        panel = std::make_unique<MenuPanel>(*state);
        panel->show();
        if (settled) settle();
        return *panel;
    }
    // Lets posted layout requests and deferred deletes run, so sizes are final.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    template <class W> W* find(const char* name) const {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    // Clicks a button that launches, and waits until the launch has ended, started or not: it
    // opens off the main thread.
    void clickLaunch(QAbstractButton* button) {
        QSignalSpy started(&state->launcher(), &Launcher::launched);
        QSignalSpy notStarted(&state->launcher(), &Launcher::notStarted);
        button->click();
        ASSERT_TRUE(waitFor([&] { return started.count() + notStarted.count() > 0; }));
        settle();
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    bool shown(const char* name) const { return find<QWidget>(name)->isVisible(); }
    std::vector<QWidget*> rowsNamed(const char* name) const {
        std::vector<QWidget*> rows;
        for (auto* row : panel->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (!row->isHidden()) rows.push_back(row);
        return rows;
    }
    std::vector<QWidget*> projectRows() const { return rowsNamed("projectRow"); }
    // A removed project's offer to put it back, in its row's place.
    std::vector<QWidget*> undoRows() const { return rowsNamed("undoRow"); }
    // The rows as shown, top to bottom: a project's id, or "removed <name>".
    std::vector<std::string> shownRows() const {
        auto rows = rowsNamed("projectRow");
        const auto undo = rowsNamed("undoRow");
        rows.insert(rows.end(), undo.begin(), undo.end());
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        std::vector<std::string> shown;
        for (auto* row : rows)
            shown.push_back((row->objectName() == QLatin1String("undoRow") ? "removed " : "") +
                            row->property("projectId").toString().toStdString());
        return shown;
    }
    // A project whose folder exists, whatever its name holds.
    ApprovedProject namedProject(const std::string& id, const std::string& name, const std::string& tool) {
        const auto path = home / ("projects/" + id);
        std::filesystem::create_directories(path);
        return {id, name, path, tool};
    }
    void TearDown() override {
        panel.reset();
        CompanionFixture::TearDown();
    }

    std::unique_ptr<MenuPanel> panel;
};

} // namespace ovramac::testing
