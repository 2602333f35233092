/*
 * Shows past launches as a collapsible list of text lines and turns a click or key press on a line
 * into a request to launch again. The lines are rebuilt from the launcher's list whenever that
 * list or the approved projects change, so the labels hold no state beyond the ids stored as their
 * properties. An event filter reads those ids back, queues the request, and the launcher's answer
 * decides whether launchStarted is emitted.
 */
#include "RecentLaunchesView.h"

#include "TextStyles.h"

#include "ovramac/app/Companion.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovramac {

using Style = TextStyles::Style;
using Tone = TextStyles::Tone;

RecentLaunchesView::RecentLaunchesView(Companion& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("recentLaunches"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("recentToggle"));
    m_toggle->setText(QStringLiteral("Recent"));
    m_toggle->setAccessibleName(QStringLiteral("Recent launches"));
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFont(TextStyles::font(Style::caption));
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("recentList"));
    m_lines = new QVBoxLayout(m_list);
    m_lines->setContentsMargins(16, 0, 0, 0);
    m_lines->setSpacing(2);
    m_list->setVisible(false);
    layout->addWidget(m_list);

    // The button starts unchecked and the list hidden, so both agree before the first toggle. The
    // window is resized as well, since showing or hiding the lines changes the height it needs.
    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_list->setVisible(open);
        if (window()) window()->adjustSize();
    });
    connect(&m_state.launcher(), &Launcher::recentLaunchesChanged, this, &RecentLaunchesView::rebuild);
    // A line whose project went is no longer offered.
    connect(&m_state.projectStore(), &ProjectStore::projectsChanged, this, &RecentLaunchesView::rebuild);
    rebuild();
}

// Only the time of day is shown, in the locale's short format, so launches from different days
// look alike. With project "demo", tool "T" and prompt "fix it", a launch from the phone could
// read "14:05  demo · T (iPhone) — fix it"; without a prompt the dash goes too.
QString RecentLaunchesView::line(const RecentLaunch& launch) {
    QString text = QLocale().toString(launch.time.time(), QLocale::ShortFormat) + QStringLiteral("  ") +
                   launch.project + QString::fromUtf8(" \u00b7 ") + launch.tool;
    if (launch.fromPhone) text += QStringLiteral(" (iPhone)");
    if (!launch.prompt.isEmpty()) text += QString::fromUtf8(" \u2014 ") + launch.prompt;
    return text;
}

QString RecentLaunchesView::actionText(const RecentLaunch& launch) {
    // A launch in tmux is still there to look at, until its window closes.
    if (!launch.windowId.isEmpty())
        return QStringLiteral("Attach to ") + launch.tool + QStringLiteral(" in ") + launch.project;
    return QStringLiteral("Open ") + launch.project + QStringLiteral(" again with ") + launch.tool;
}

namespace {

// The approved project a line names, by id: a project removed since is not opened from its line.
const ApprovedProject* approvedProject(const Companion& state, const QString& id) {
    // The pointer refers into the state's own list, so use it before that list can change.
    for (const auto& project : state.projects())
        if (QString::fromStdString(project.id) == id) return &project;
    return nullptr;
}

} // namespace

// Launches from the event filter carry only the project, tool and window ids; the other fields
// keep their defaults.
void RecentLaunchesView::openAgain(const RecentLaunch& launch) {
    QCoro::connect(m_state.launcher().reopen(launch), this, [this](bool opened) {
        if (opened) emit launchStarted();
    });
}

bool RecentLaunchesView::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || !label->isEnabled()) return QWidget::eventFilter(watched, event);
    // The release must land inside the label, so pressing on a line and dragging off it cancels
    // the click.
    const bool clicked = event->type() == QEvent::MouseButtonRelease &&
                         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                         label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    const bool pressed =
        event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter ||
                                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
    if (!clicked && !pressed) return QWidget::eventFilter(watched, event);
    // Later: the launch rebuilds the lines, this one among them. What it opens is taken now, as the
    // line says it, whatever comes first in the list by then.
    RecentLaunch launch;
    launch.projectId = label->property("projectId").toString();
    launch.toolId = label->property("toolId").toString();
    launch.windowId = label->property("windowId").toString();
    // The launch is captured by value because the label it came from may be deleted before the
    // queued call runs.
    QMetaObject::invokeMethod(
        this, [this, launch] { openAgain(launch); }, Qt::QueuedConnection);
    return true;
}

void RecentLaunchesView::rebuild() {
    // Deleting a layout item leaves its widget alive, so the label is deleted separately, and at
    // once.
    while (auto* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& launch : m_state.launcher().recentLaunches()) {
        auto* label = new QLabel(line(launch), m_list);
        label->setProperty("projectId", launch.projectId);
        label->setProperty("toolId", launch.toolId);
        label->setProperty("windowId", launch.windowId);
        const bool approved = approvedProject(m_state, launch.projectId) != nullptr;
        // Lines of unapproved projects stay visible but greyed, without the filter, tooltip or
        // keyboard focus.
        label->setEnabled(approved);
        if (approved) {
            // Tooltips may interpret text as rich text, so names are escaped first.
            label->setToolTip(Qt::convertFromPlainText(actionText(launch)));
            label->setAccessibleDescription(actionText(launch));
            label->setCursor(Qt::PointingHandCursor);
            label->setFocusPolicy(Qt::StrongFocus);
            label->installEventFilter(this);
        }
        label->setObjectName(QStringLiteral("recentLine"));
        // Project names and prompts are the user's text, never markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        TextStyles::apply(*label, Style::caption2, Tone::secondary);
        m_lines->addWidget(label);
    }
    // With no launches the whole view disappears, toggle included; the toggle keeps its open or
    // closed state for when lines return.
    setVisible(!m_state.launcher().recentLaunches().empty());
}

} // namespace ovramac
