#include "ProjectsSection.h"

#include "ElidedButton.h"
#include "Symbols.h"
#include "TextStyles.h"
#include "ToolNames.h"

#include "ovramac/app/MacCompanionState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ovramac {
namespace {

constexpr int maximumToolTitleWidth = 110;
// The running tools' names beside a project take at most this much of its line.
constexpr int maximumActivityWidth = 72;

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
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
    const int boltSize = QFontMetrics(TextStyles::font(TextStyles::Style::caption2)).height();
    bolt->setPixmap(Symbols::bolt(TextStyles::system(TextStyles::SystemColor::mint, row->palette()), boltSize)
                        .pixmap(QSize(boltSize, boltSize), row->devicePixelRatioF()));
    auto* label = new QLabel(badge);
    label->setObjectName(QStringLiteral("projectActivityText"));
    TextStyles::apply(*label, TextStyles::Style::caption2, TextStyles::Tone::secondary);
    line->addWidget(bolt, 0, Qt::AlignVCenter);
    line->addWidget(label, 0, Qt::AlignVCenter);
    badge->hide();
    return badge;
}

} // namespace

QString ProjectsSection::toolTitle(const std::string& defaultTool) {
    if (const auto tool = SupportedAgentTool::fromRawValue(defaultTool)) return text(tool->displayName());
    return QString::fromStdString(defaultTool);
}

ProjectsSection::ProjectsSection(MacCompanionState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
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

    // Under the add button, so that nothing a click may be aimed at moves when it comes or goes.
    m_undoRow = new QWidget(this);
    m_undoRow->setObjectName(QStringLiteral("undoRow"));
    auto* undoLine = new QHBoxLayout(m_undoRow);
    undoLine->setContentsMargins(0, 0, 0, 0);
    undoLine->setSpacing(4);
    m_undoText = new QLabel(m_undoRow);
    m_undoText->setObjectName(QStringLiteral("undoText"));
    TextStyles::showPlainText(*m_undoText);
    TextStyles::apply(*m_undoText, TextStyles::Style::caption, TextStyles::Tone::secondary);
    m_undo = TextStyles::plainButton(QStringLiteral("Undo"), m_undoRow);
    m_undo->setObjectName(QStringLiteral("undoButton"));
    TextStyles::apply(*m_undo, TextStyles::Style::caption, TextStyles::Tone::primary);
    connect(m_undo, &QPushButton::clicked, this, &ProjectsSection::undoRemove);
    undoLine->addWidget(m_undoText);
    undoLine->addWidget(m_undo);
    undoLine->addStretch(1);
    m_undoRow->hide();
    layout->addWidget(m_undoRow);
    m_undoTimer.setSingleShot(true);
    m_undoTimer.setInterval(undoMilliseconds);
    connect(&m_undoTimer, &QTimer::timeout, this, &ProjectsSection::endUndo);

    connect(&m_state, &MacCompanionState::projectsChanged, this, &ProjectsSection::rebuildRows);
    connect(&m_state, &MacCompanionState::installedToolsChanged, this, &ProjectsSection::rebuildRows);
    connect(&m_state, &MacCompanionState::projectActiveToolsChanged, this, &ProjectsSection::refreshActivity);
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
    return m_scroll->isHidden() ? 0 : m_scroll->maximumHeight();
}

bool ProjectsSection::eventFilter(QObject* watched, QEvent* event) {
    // Keyboard focus on a row scrolls it into view.
    if (event->type() == QEvent::FocusIn)
        if (auto* widget = qobject_cast<QWidget*>(watched)) m_scroll->ensureWidgetVisible(widget);
    return QWidget::eventFilter(watched, event);
}

void ProjectsSection::rebuildRows() {
    // Rows are rebuilt from the list, so each always acts on the project (by id) it shows.
    // Old rows go later: the click that changed the list may still be running in one of them.
    while (auto* item = m_rowsLayout->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const auto& projects = m_state.projects();
    m_empty->setVisible(projects.empty());
    m_scroll->setVisible(!projects.empty());

    for (const auto& project : projects) {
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
        name->setToolTip(
            Qt::convertFromPlainText(projectName + QLatin1Char('\n') + QString::fromStdString(project.path)));
        name->setAccessibleName(QStringLiteral("Launch ") + projectName);
        name->setAccessibleDescription(QString::fromStdString(project.path));
        connect(name, &QPushButton::clicked, this, [this, project] {
            if (m_state.launchProject(project)) emit launchStarted();
        });
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(activityBadge(row));

        const QString title = toolTitle(project.defaultTool);
        auto* tools = new QToolButton(row);
        tools->setObjectName(QStringLiteral("projectTool"));
        // A stored tool that names no tool is shown as it is, shortened when it would crowd the row.
        const QString shortTitle =
            tools->fontMetrics().elidedText(title, Qt::ElideMiddle, maximumToolTitleWidth);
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
        m_rowsLayout->addWidget(row);
        // Shown now rather than on the next event round, so the list is whole at once.
        row->show();
    }
    refreshActivity();
}

void ProjectsSection::removeProject(const ApprovedProject& project) {
    const auto& before = m_state.projects();
    const auto place =
        static_cast<std::size_t>(std::find(before.begin(), before.end(), project) - before.begin());
    if (m_state.removeProject(project).kind != ProjectChange::Kind::saved) return;
    m_removed.emplace(project, place);
    const QString name = QString::fromStdString(project.name);
    m_undoText->setText(QStringLiteral("Removed ") + name + QStringLiteral("."));
    m_undo->setAccessibleName(QStringLiteral("Undo removing ") + name);
    m_undoRow->show();
    m_undoTimer.start();
}

void ProjectsSection::undoRemove() {
    if (m_removed) m_state.restoreProject(m_removed->first, m_removed->second);
    endUndo();
}

void ProjectsSection::endUndo() {
    m_undoTimer.stop();
    m_removed.reset();
    m_undoRow->hide();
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
