#include "ProjectsSection.h"

#include "ElidedButton.h"
#include "Symbols.h"
#include "TextStyles.h"
#include "ToolNames.h"

#include "ovramac/app/Companion.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace ovramac {
namespace {

constexpr int maximumToolTitleWidth = 110;
// The running tools' names beside a project take at most this much of its line.
constexpr int maximumActivityWidth = 72;

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// The bolt beside a project's running tools, in the mint that stands out on `palette`.
void paintBolt(QLabel& bolt, const QPalette& palette) {
    const int boltSize = QFontMetrics(TextStyles::font(TextStyles::Style::caption2)).height();
    bolt.setPixmap(Symbols::bolt(TextStyles::system(TextStyles::SystemColor::mint, palette), boltSize)
                       .pixmap(QSize(boltSize, boltSize), bolt.devicePixelRatioF()));
}

// The tools running in a project's folder: a bolt and their names, hidden while none run. In the
// project's line, so that the rows under it do not move when it comes or goes.
QWidget* activityBadge(QWidget* row) {
    auto* badge = new QWidget(row);
    badge->setObjectName(QStringLiteral("projectActivity"));
    auto* line = new QHBoxLayout(badge);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    auto* bolt = new QLabel(badge);
    bolt->setObjectName(QStringLiteral("projectActivitySymbol"));
    paintBolt(*bolt, row->palette());
    auto* label = new QLabel(badge);
    label->setObjectName(QStringLiteral("projectActivityText"));
    TextStyles::apply(*label, TextStyles::Style::caption2, TextStyles::Tone::secondary);
    line->addWidget(bolt, 0, Qt::AlignVCenter);
    line->addWidget(label, 0, Qt::AlignVCenter);
    badge->hide();
    return badge;
}

} // namespace

// A known tool is given its display name; any other stored text is returned unchanged, so the user
// sees what is really set instead of a blank.
QString ProjectsSection::toolTitle(const std::string& defaultTool) {
    if (const auto tool = SupportedAgentTool::fromRawValue(defaultTool)) return text(tool->displayName());
    return QString::fromStdString(defaultTool);
}

ProjectsSection::ProjectsSection(Companion& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Approved Projects"), this);
    heading->setObjectName(QStringLiteral("projectsHeading"));
    TextStyles::showPlainText(*heading);
    TextStyles::apply(*heading, TextStyles::Style::caption, TextStyles::Tone::secondary, true);
    layout->addWidget(heading);

    m_empty = new QLabel(QStringLiteral("No projects approved yet"), this);
    m_empty->setObjectName(QStringLiteral("projectsEmpty"));
    TextStyles::showPlainText(*m_empty);
    TextStyles::apply(*m_empty, TextStyles::Style::caption, TextStyles::Tone::tertiary);
    layout->addWidget(m_empty);

    // The rows scroll when there are more than the screen can hold; the panel sets the bound.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("projectRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QWidget(m_scroll);
    m_rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    // Rows keep to the top: room left over never spreads them apart.
    m_rowsLayout->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_rows);
    layout->addWidget(m_scroll);

    auto* add = new QPushButton(QStringLiteral("Add Project Folder..."), this);
    add->setObjectName(QStringLiteral("addProjectButton"));
    add->setAccessibleName(QStringLiteral("Add Project Folder"));
    connect(add, &QPushButton::clicked, this, &ProjectsSection::addFolderRequested);
    layout->addWidget(add, 0, Qt::AlignLeft);

    connect(&m_state.projectStore(), &ProjectStore::projectsChanged, this, &ProjectsSection::rebuildRows);
    connect(&m_state, &Companion::installedToolsChanged, this, &ProjectsSection::rebuildRows);
    connect(&m_state, &Companion::projectActiveToolsChanged, this, &ProjectsSection::refreshActivity);
    rebuildRows();
}

void ProjectsSection::limitRowsHeight(int maximum) {
    const int content = m_rows->sizeHint().height();
    const int oneRow = m_rowsLayout->count() > 0 ? m_rowsLayout->itemAt(0)->sizeHint().height() : 0;
    const int height = std::min(content, std::max(maximum, oneRow));
    // A gap between the buttons and the scroll bar, while there is one.
    const int gap = height < content ? 4 : 0;
    if (m_rowsLayout->contentsMargins().right() != gap) m_rowsLayout->setContentsMargins(0, 0, gap, 0);
    if (m_scroll->minimumHeight() != height || m_scroll->maximumHeight() != height) {
        m_scroll->setFixedHeight(height);
        layout()->invalidate();
    }
}

int ProjectsSection::rowsHeight() const {
    // isHidden() tells whether the list itself was hidden, whereas isVisible() would also be false
    // while the panel is closed. A hidden list takes no room, hence 0; otherwise the maximum is
    // the fixed height last set.
    return m_scroll->isHidden() ? 0 : m_scroll->maximumHeight();
}

void ProjectsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The panel's own tones follow by themselves; the bolts are pictures, drawn again once every
    // widget has the new palette.
    if (event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (auto* bolt : m_rows->findChildren<QLabel*>(QStringLiteral("projectActivitySymbol")))
                    paintBolt(*bolt, bolt->palette());
            },
            Qt::QueuedConnection);
}

bool ProjectsSection::eventFilter(QObject* watched, QEvent* event) {
    // Keyboard focus on a row scrolls it into view.
    if (event->type() == QEvent::FocusIn)
        if (auto* widget = qobject_cast<QWidget*>(watched)) m_scroll->ensureWidgetVisible(widget);
    // The base class does not swallow the event, so the control still receives its focus.
    return QWidget::eventFilter(watched, event);
}

void ProjectsSection::reconcileSlots() {
    const auto& projects = m_state.projects();
    const auto listed = [&projects](const std::string& id) {
        return std::any_of(projects.begin(), projects.end(), [&id](const auto& p) { return p.id == id; });
    };
    // Removed slots, grouped under the nearest project above them that is still listed.
    std::map<std::string, std::vector<Slot>> under;
    std::string above;
    for (auto& slot : m_slots) {
        if (slot.removed && slot.project.id == m_restoring) {
            // Put back: a project again, and the anchor of the offers that were under it.
            delete slot.undoTimer;
            slot.undoTimer = nullptr;
            slot.removed = false;
        }
        if (!slot.removed && slot.project.id == m_removing && !listed(slot.project.id)) {
            slot.removed = true;
            slot.undoTimer = new QTimer(this);
            slot.undoTimer->setSingleShot(true);
            connect(slot.undoTimer, &QTimer::timeout, this, [this, id = slot.project.id] { endUndo(id); });
            slot.undoTimer->start(undoMilliseconds);
        }
        if (slot.removed)
            under[above].push_back(slot);
        else if (listed(slot.project.id))
            above = slot.project.id;
    }
    std::vector<Slot> shown;
    const auto placeUnder = [&](const std::string& id) {
        const auto group = under.find(id);
        if (group == under.end()) return;
        shown.insert(shown.end(), group->second.begin(), group->second.end());
        under.erase(group);
    };
    placeUnder({});
    for (const auto& project : projects) {
        // A removed project listed again (put back by the command line) is no longer on offer.
        const auto offered = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) {
            return slot.removed && slot.project.id == project.id;
        });
        if (offered != m_slots.end()) {
            for (auto& [anchor, group] : under)
                std::erase_if(group, [&](const Slot& slot) { return slot.project.id == project.id; });
            delete offered->undoTimer;
        }
        shown.push_back({project});
        placeUnder(project.id);
    }
    // Every group was placed: each hangs under a listed project, or above them all.
    m_slots = std::move(shown);
}

void ProjectsSection::rebuildRows() {
    reconcileSlots();
    // Rows are rebuilt from the list, so each always acts on the project (by id) it shows.
    // Old rows go later: the click that changed the list may still be running in one of them.
    while (auto* item = m_rowsLayout->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    m_empty->setVisible(m_slots.empty());
    m_scroll->setVisible(!m_slots.empty());
    for (const auto& slot : m_slots) {
        auto* row = slot.removed ? undoRow(slot) : projectRow(slot.project);
        m_rowsLayout->addWidget(row);
        // Shown now rather than on the next event round, so the list is whole at once.
        row->show();
        if (!slot.removed) m_rowHeight = std::max(m_rowHeight, row->sizeHint().height());
    }
    emit rowsRebuilt();
    refreshActivity();
}

QWidget* ProjectsSection::projectRow(const ApprovedProject& project) {
    const QString projectName = QString::fromStdString(project.name);
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("projectRow"));
    row->setProperty("projectId", QString::fromStdString(project.id));
    // The project's line, and under it what runs in its folder now.
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* line = new QHBoxLayout;
    lines->addLayout(line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    auto* name = new ElidedButton(projectName, row);
    name->setObjectName(QStringLiteral("projectName"));
    // Toned like every other text, so that it follows the palette: its style sheet keeps the
    // palette it was polished with otherwise.
    TextStyles::apply(*name, TextStyles::Style::body, TextStyles::Tone::primary);
    name->setToolTip(
        Qt::convertFromPlainText(projectName + QLatin1Char('\n') + QString::fromStdString(project.path)));
    name->setAccessibleName(QStringLiteral("Launch ") + projectName);
    name->setAccessibleDescription(QString::fromStdString(project.path));
    connect(name, &QPushButton::clicked, this, [this, project] {
        QCoro::connect(m_state.launchProject(project), this, [this](const LaunchOutcome& outcome) {
            if (outcome) emit launchStarted();
        });
    });
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(activityBadge(row));

    const QString title = toolTitle(project.defaultTool);
    auto* tools = new QToolButton(row);
    tools->setObjectName(QStringLiteral("projectTool"));
    // A stored tool that names no tool is shown as it is, shortened when it would crowd the row.
    const QString shortTitle = tools->fontMetrics().elidedText(title, Qt::ElideMiddle, maximumToolTitleWidth);
    tools->setText(TextStyles::buttonText(shortTitle));
    if (shortTitle != title) tools->setToolTip(Qt::convertFromPlainText(title));
    tools->setAccessibleName(QStringLiteral("Default tool for ") + projectName + QStringLiteral(": ") +
                             title);
    tools->setAutoRaise(true);
    tools->setFocusPolicy(Qt::StrongFocus);
    tools->setPopupMode(QToolButton::InstantPopup);
    tools->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A check at the current tool; a tool this computer lacks is marked, and may still be chosen
    // for when it is installed.
    auto* menu = new QMenu(tools);
    const auto& installed = m_state.installedTools();
    for (const auto tool : SupportedAgentTool::allCases()) {
        const bool present = std::find(installed.begin(), installed.end(), tool) != installed.end();
        auto* action = menu->addAction(text(tool.displayName()) +
                                       (present ? QString() : QStringLiteral(" (not installed)")));
        action->setCheckable(true);
        action->setChecked(tool.id() == project.defaultTool);
        connect(action, &QAction::triggered, this,
                [this, tool, project] { m_state.setDefaultTool(tool, project); });
    }
    tools->setMenu(menu);
    line->addWidget(tools);

    auto* remove = TextStyles::plainButton(QStringLiteral("Remove"), row);
    remove->setObjectName(QStringLiteral("projectRemove"));
    remove->setAccessibleName(QStringLiteral("Remove ") + projectName);
    TextStyles::apply(*remove, TextStyles::Style::caption, TextStyles::Tone::secondary);
    connect(remove, &QPushButton::clicked, this, [this, project] { removeProject(project); });
    line->addWidget(remove);

    for (QWidget* control :
         {static_cast<QWidget*>(name), static_cast<QWidget*>(tools), static_cast<QWidget*>(remove)})
        control->installEventFilter(this);
    return row;
}

QWidget* ProjectsSection::undoRow(const Slot& slot) {
    const QString name = QString::fromStdString(slot.project.name);
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("undoRow"));
    row->setProperty("projectId", QString::fromStdString(slot.project.id));
    // As tall as the project's row was, so that the rows under it do not move.
    row->setMinimumHeight(m_rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* said = new QLabel(QStringLiteral("Removed ") + name + QStringLiteral("."), row);
    said->setObjectName(QStringLiteral("undoText"));
    TextStyles::showPlainText(*said);
    TextStyles::apply(*said, TextStyles::Style::caption, TextStyles::Tone::secondary);
    auto* undo = TextStyles::plainButton(QStringLiteral("Undo"), row);
    undo->setObjectName(QStringLiteral("undoButton"));
    undo->setAccessibleName(QStringLiteral("Undo removing ") + name);
    TextStyles::apply(*undo, TextStyles::Style::caption, TextStyles::Tone::primary);
    connect(undo, &QPushButton::clicked, this, [this, id = slot.project.id] { undoRemove(id); });
    undo->installEventFilter(this);
    line->addWidget(said);
    line->addWidget(undo);
    line->addStretch(1);
    return row;
}

void ProjectsSection::removeProject(const ApprovedProject& project) {
    // The list changes, and the row with it, while the save is told.
    m_removing = project.id;
    m_state.removeProject(project);
    m_removing.clear();
}

void ProjectsSection::undoRemove(const std::string& id) {
    const auto found =
        std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) { return slot.project.id == id; });
    if (found == m_slots.end() || !found->removed) return;
    // Back among the projects that are shown above it.
    const auto place = static_cast<std::size_t>(
        std::count_if(m_slots.begin(), found, [](const Slot& slot) { return !slot.removed; }));
    m_restoring = id;
    const auto change = m_state.restoreProject(found->project, place);
    m_restoring.clear();
    // Approved again meanwhile, in its folder: nothing is left to put back. Not saved: the offer
    // stays for its time, and the notice says why.
    if (change.kind == ProjectChange::Kind::unchanged) endUndo(id);
}

void ProjectsSection::endUndo(const std::string& id) {
    const auto found = std::find_if(m_slots.begin(), m_slots.end(),
                                    [&](const Slot& slot) { return slot.removed && slot.project.id == id; });
    if (found == m_slots.end()) return;
    found->undoTimer->deleteLater();
    m_slots.erase(found);
    rebuildRows();
}

void ProjectsSection::refreshActivity() {
    const auto& running = m_state.projectActiveTools();
    for (auto* row :
         m_rows->findChildren<QWidget*>(QStringLiteral("projectRow"), Qt::FindDirectChildrenOnly)) {
        auto* badge = row->findChild<QWidget*>(QStringLiteral("projectActivity"));
        auto* label = row->findChild<QLabel*>(QStringLiteral("projectActivityText"));
        const auto found = running.find(row->property("projectId").toString().toStdString());
        const auto names = found == running.end() ? QString() : ToolNames::joined(found->second);
        const QString shown = label->fontMetrics().elidedText(names, Qt::ElideRight, maximumActivityWidth);
        label->setText(shown);
        badge->setAccessibleName(names.isEmpty() ? QString() : QStringLiteral("Running: ") + names);
        badge->setToolTip(names.isEmpty() ? QString()
                                          : Qt::convertFromPlainText(QStringLiteral("Running: ") + names));
        badge->setVisible(!names.isEmpty());
    }
    // Taller (or shorter) until the panel bounds it again, measured with the badges as they are now.
    for (auto* row : m_rows->findChildren<QWidget*>(QStringLiteral("projectRow"), Qt::FindDirectChildrenOnly))
        row->layout()->invalidate();
    m_rowsLayout->invalidate();
    m_scroll->setFixedHeight(m_rows->sizeHint().height());
    emit rowsResized();
}

} // namespace ovramac
