/*
 * Shows the state's recent launches as a collapsible list: a small toggle button above a container
 * with one wrapped label per launch. The constructor builds the frame once, and the labels are
 * then replaced as a whole each time the state signals a change. Toggling changes the arrow and
 * the container's visibility but not the labels, so a rebuild leaves the list open or closed as it
 * was.
 */
#include "RecentLaunchesView.h"

#include "TextStyles.h"

#include "ovramac/app/MacCompanionState.h"

#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovramac {

using Style = TextStyles::Style;
using Tone = TextStyles::Tone;

RecentLaunchesView::RecentLaunchesView(MacCompanionState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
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

    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_list->setVisible(open);
        // A top-level window does not shrink by itself when its content does, so it is fitted
        // again after each toggle.
        if (window()) window()->adjustSize();
    });
    connect(&m_state, &MacCompanionState::recentLaunchesChanged, this, &RecentLaunchesView::rebuild);
    // The signal reports only later changes; launches already in the state are shown by this first
    // call.
    rebuild();
}

QString RecentLaunchesView::line(const RecentLaunch& launch) {
    // In a 24-hour locale a phone launch can read "14:05  site · tool (iPhone) — fix the tests".
    // Without a prompt the dash goes too.
    QString text = QLocale().toString(launch.time.time(), QLocale::ShortFormat) + QStringLiteral("  ") +
                   launch.project + QString::fromUtf8(" \u00b7 ") + launch.tool;
    if (launch.fromPhone) text += QStringLiteral(" (iPhone)");
    if (!launch.prompt.isEmpty()) text += QString::fromUtf8(" \u2014 ") + launch.prompt;
    return text;
}

void RecentLaunchesView::rebuild() {
    // takeAt() gives up the layout item but not the label it holds, so both are deleted. It
    // returns null on an empty layout, which ends the loop.
    while (auto* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& launch : m_state.recentLaunches()) {
        auto* label = new QLabel(line(launch), m_list);
        label->setObjectName(QStringLiteral("recentLine"));
        // Project names and prompts are the user's text, never markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        TextStyles::apply(*label, Style::caption2, Tone::secondary);
        m_lines->addWidget(label);
    }
    // With no launches the whole view hides, toggle included.
    setVisible(!m_state.recentLaunches().empty());
}

} // namespace ovramac
