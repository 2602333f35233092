/*
 * Lists the followed agents as rows of plain labels, with a heading wherever the project changes
 * from one row to the next. The constructor builds the fixed parts once. The rows are thrown away
 * and made anew by rebuild() whenever the follower reports a change in its agents or the store one
 * in its projects. Showing the window asks Companion for a fresh look at the agents. A click on
 * "Attach" goes to Companion too, and its outcome ends up in the failure label.
 */
#include "FollowedAgentsView.h"

#include "TextStyles.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/Companion.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovramac {

using Style = TextStyles::Style;
using Tone = TextStyles::Tone;

FollowedAgentsView::FollowedAgentsView(Companion& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("followedAgents"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Followed agents"), this);
    TextStyles::apply(*title, Style::caption, Tone::secondary);
    layout->addWidget(title);
    // The rows get a container of their own, so that rebuild() can empty its layout to the last
    // item and leave the title and the failure label alone.
    auto* rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    layout->addWidget(rows);
    m_attachFailure = new QLabel(this);
    m_attachFailure->setObjectName(QStringLiteral("attachFailure"));
    m_attachFailure->setWordWrap(true);
    TextStyles::showPlainText(*m_attachFailure);
    TextStyles::apply(*m_attachFailure, Style::caption2, Tone::secondary);
    m_attachFailure->setVisible(false);
    layout->addWidget(m_attachFailure);

    // Hidden while it lists none, it watches the panel for being shown rather than itself.
    if (parent) parent->window()->installEventFilter(this);
    connect(&m_state.follower(), &AgentFollower::agentsChanged, this, &FollowedAgentsView::rebuild);
    connect(&m_state.projectStore(), &ProjectStore::projectsChanged, this, &FollowedAgentsView::rebuild);
    // The signals tell only of later changes: this call fills in the first rows and decides
    // whether the view starts out visible.
    rebuild();
}

QString FollowedAgentsView::line(const AgentReport& report) {
    const auto tool = SupportedAgentTool::launchedFor(report.agent.labels.tool).displayName();
    // The reported state wins; the general words for the agent stand in only when it is empty.
    const auto state =
        report.state.empty() ? std::string(AgentReport::stateWords(report.agent)) : report.state;
    return QString::fromUtf8(tool.data(), static_cast<qsizetype>(tool.size())) + QStringLiteral(": ") +
           QString::fromStdString(state);
}

bool FollowedAgentsView::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the base class's answer is returned, so the window still handles
    // its own showing.
    if (watched == window() && event->type() == QEvent::Show) m_state.refreshFollowedAgents();
    return QWidget::eventFilter(watched, event);
}

void FollowedAgentsView::rebuild() {
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here.
    while (auto* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Names and states only (an agent's own word where it speaks): what each window shows is read for
    // the phone and the command line.
    std::vector<AgentReport> reports;
    for (const auto& agent : m_state.followedAgents())
        reports.push_back({agent,
                           AgentFollower::projectNameOf(agent, m_state.projects()),
                           {},
                           m_state.follower().stateOf(agent)});
    // Projects A, A, B, A give the headings A, B, A. An empty name in first place equals this
    // starting value and gets no heading.
    QString shownProject;
    for (const auto& report : reports) {
        // Newest first, so that one project's agents sit together under its name when they are
        // started one after another; a name comes again only where another project's came between.
        const auto project = QString::fromStdString(report.projectName);
        if (project != shownProject) {
            auto* name = new QLabel(project, m_rows->parentWidget());
            name->setObjectName(QStringLiteral("followedProject"));
            name->setTextFormat(Qt::PlainText);
            TextStyles::apply(*name, Style::caption, Tone::primary);
            m_rows->addWidget(name);
            shownProject = project;
        }
        auto* row = new QWidget(m_rows->parentWidget());
        // This local hides the static line(), hence the qualified calls below.
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 0, 0);
        auto* text = new QLabel(FollowedAgentsView::line(report), row);
        text->setObjectName(QStringLiteral("followedAgent"));
        text->setTextFormat(Qt::PlainText);
        TextStyles::apply(*text, Style::caption2, Tone::secondary);
        line->addWidget(text, 1);
        if (report.agent.running()) {
            auto* attach = new QPushButton(QStringLiteral("Attach"), row);
            attach->setObjectName(QStringLiteral("attachButton"));
            attach->setAccessibleName(QStringLiteral("Attach to ") + FollowedAgentsView::line(report));
            // Copied into the click handler, because the reports are gone once rebuild() returns.
            // The project is looked up again at the click; if none has this path by then, nothing
            // happens.
            const auto path = report.agent.labels.projectPath;
            connect(attach, &QPushButton::clicked, this, [this, path] {
                for (const auto& project : m_state.projects()) {
                    if (project.path != path) continue;
                    // The view is the context, not the button: the outcome still arrives when a
                    // rebuild has deleted the row meanwhile. Success clears an earlier failure.
                    QCoro::connect(m_state.attachAgent(project), this, [this](const AttachOutcome& attached) {
                        m_attachFailure->setText(attached ? QString()
                                                          : QString::fromStdString(attached.sentence));
                        m_attachFailure->setVisible(!attached);
                    });
                    return;
                }
            });
            line->addWidget(attach);
        }
        m_rows->addWidget(row);
    }
    // With no agents the title and the failure label disappear as well.
    setVisible(!reports.empty());
}

} // namespace ovramac
