#include "ProjectsSection.h"

#include "Symbols.h"
#include "TextStyles.h"
#include "ToolNames.h"

#include "ovramac/app/MacCompanionState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovramac {
namespace {

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// The tools running in a project's folder: a bolt and their names, hidden while none run.
QWidget* activityBadge(QWidget* row) {
    auto* badge = new QWidget(row);
    badge->setObjectName(QStringLiteral("projectActivity"));
    auto* line = new QHBoxLayout(badge);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    auto* bolt = new QLabel(badge);
    const int boltSize = QFontMetrics(TextStyles::font(TextStyles::Style::caption2)).height() * 3 / 4;
    bolt->setPixmap(Symbols::bolt(TextStyles::mint()).pixmap(boltSize, boltSize));
    auto* label = new QLabel(badge);
    label->setObjectName(QStringLiteral("projectActivityText"));
    label->setWordWrap(true);
    TextStyles::apply(*label, TextStyles::Style::caption2, TextStyles::Tone::secondary);
    line->addWidget(bolt, 0, Qt::AlignTop);
    line->addWidget(label, 1);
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
    TextStyles::apply(*heading, TextStyles::Style::caption, TextStyles::Tone::secondary, true);
    layout->addWidget(heading);

    m_empty = new QLabel(QStringLiteral("No projects approved yet"), this);
    m_empty->setObjectName(QStringLiteral("projectsEmpty"));
    TextStyles::apply(*m_empty, TextStyles::Style::caption, TextStyles::Tone::tertiary);
    layout->addWidget(m_empty);

    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    layout->addWidget(m_rows);

    auto* add = new QPushButton(QStringLiteral("Add Project Folder..."), this);
    add->setObjectName(QStringLiteral("addProjectButton"));
    connect(add, &QPushButton::clicked, this, [this] { m_state.addProjectFolder(); });
    layout->addWidget(add, 0, Qt::AlignLeft);

    connect(&m_state, &MacCompanionState::projectsChanged, this, &ProjectsSection::rebuildRows);
    connect(&m_state, &MacCompanionState::projectActiveToolsChanged, this, &ProjectsSection::refreshActivity);
    rebuildRows();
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
    m_rows->setVisible(!projects.empty());

    for (const auto& project : projects) {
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

        auto* name = TextStyles::plainButton(QString::fromStdString(project.name), row);
        name->setObjectName(QStringLiteral("projectName"));
        connect(name, &QPushButton::clicked, this, [this, project] { m_state.launchProject(project); });
        line->addWidget(name);
        line->addStretch(1);

        auto* tools = new QToolButton(row);
        tools->setObjectName(QStringLiteral("projectTool"));
        tools->setText(toolTitle(project.defaultTool));
        tools->setAutoRaise(true);
        tools->setPopupMode(QToolButton::InstantPopup);
        tools->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* menu = new QMenu(tools);
        for (const auto tool : SupportedAgentTool::allCases())
            connect(menu->addAction(text(tool.displayName())), &QAction::triggered, this,
                    [this, tool, project] { m_state.setDefaultTool(tool, project); });
        tools->setMenu(menu);
        line->addWidget(tools);

        auto* remove = TextStyles::plainButton(QStringLiteral("Remove"), row);
        remove->setObjectName(QStringLiteral("projectRemove"));
        TextStyles::apply(*remove, TextStyles::Style::caption, TextStyles::Tone::secondary);
        connect(remove, &QPushButton::clicked, this, [this, project] { m_state.removeProject(project); });
        line->addWidget(remove);
        lines->addWidget(activityBadge(row));

        m_rowsLayout->addWidget(row);
        // Shown now rather than on the next event round, so the list is whole at once.
        row->show();
    }
    refreshActivity();
}

void ProjectsSection::refreshActivity() {
    const auto& running = m_state.projectActiveTools();
    for (auto* row :
         m_rows->findChildren<QWidget*>(QStringLiteral("projectRow"), Qt::FindDirectChildrenOnly)) {
        auto* badge = row->findChild<QWidget*>(QStringLiteral("projectActivity"));
        auto* label = row->findChild<QLabel*>(QStringLiteral("projectActivityText"));
        const auto found = running.find(row->property("projectId").toString().toStdString());
        const auto names = found == running.end() ? QString() : ToolNames::joined(found->second);
        label->setText(names);
        badge->setAccessibleName(names.isEmpty() ? QString() : QStringLiteral("Running: ") + names);
        badge->setVisible(!names.isEmpty());
    }
}

} // namespace ovramac
