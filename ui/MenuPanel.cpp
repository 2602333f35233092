#include "MenuPanel.h"

#include "ProjectsSection.h"
#include "Symbols.h"
#include "TextStyles.h"
#include "ToolNames.h"

#include "ovramac/app/MacCompanionState.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovramac {
namespace {

using Style = TextStyles::Style;
using Tone = TextStyles::Tone;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, TextStyles::tone(palette, Tone::tertiary));
    line->setPalette(palette);
    return line;
}

QPixmap dot(const QColor& color) {
    constexpr int size = 8;
    QPixmap pixmap(QSize(size, size) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

QColor MenuPanel::dotColor(bool serverConnected, bool phoneLive) {
    if (!serverConnected) return TextStyles::red();
    return phoneLive ? TextStyles::green() : TextStyles::orange();
}

MenuPanel::MenuPanel(MacCompanionState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("menuPanel"));
    setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    // 1. Status line.
    auto* statusRow = new QWidget(this);
    auto* statusLine = new QHBoxLayout(statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    m_dot = new QLabel(statusRow);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    m_dot->setFixedSize(8, 8);
    m_status = new QLabel(statusRow);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setWordWrap(true);
    TextStyles::apply(*m_status, Style::subheadline, Tone::primary, true);
    statusLine->addWidget(m_dot, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_status, 1, Qt::AlignVCenter);
    layout->addWidget(statusRow);

    // 2. Last action.
    m_lastLaunched = new QLabel(this);
    m_lastLaunched->setObjectName(QStringLiteral("lastLaunched"));
    m_lastLaunched->setWordWrap(true);
    TextStyles::apply(*m_lastLaunched, Style::caption, Tone::secondary);
    layout->addWidget(m_lastLaunched);

    // 3. Running agents.
    m_activeRow = new QWidget(this);
    m_activeRow->setObjectName(QStringLiteral("activeRow"));
    auto* activeLine = new QHBoxLayout(m_activeRow);
    activeLine->setContentsMargins(0, 0, 0, 0);
    activeLine->setSpacing(6);
    auto* bolt = new QLabel(m_activeRow);
    const int boltSize = QFontMetrics(TextStyles::font(Style::caption2)).height() * 3 / 4;
    bolt->setPixmap(Symbols::bolt(TextStyles::mint()).pixmap(boltSize, boltSize));
    m_activeText = new QLabel(m_activeRow);
    m_activeText->setObjectName(QStringLiteral("activeText"));
    m_activeText->setWordWrap(true);
    TextStyles::apply(*m_activeText, Style::caption, Tone::primary);
    activeLine->addWidget(bolt, 0, Qt::AlignVCenter);
    activeLine->addWidget(m_activeText, 1, Qt::AlignVCenter);
    layout->addWidget(m_activeRow);

    // 4. Installed tools.
    m_ready = new QLabel(this);
    m_ready->setObjectName(QStringLiteral("readyText"));
    m_ready->setWordWrap(true);
    TextStyles::apply(*m_ready, Style::caption2, Tone::secondary);
    layout->addWidget(m_ready);

    layout->addWidget(divider(this));

    // 6 to 8. The three settings, written straight into their properties.
    m_keepAwake = new QCheckBox(this);
    m_keepAwake->setObjectName(QStringLiteral("keepAwakeSwitch"));
    connect(m_keepAwake, &QCheckBox::clicked, this, [this](bool on) { m_state.setKeepAwake(on); });
    layout->addWidget(m_keepAwake);

    m_onlyWhileActive = new QCheckBox(QStringLiteral("Only while agents or iPhone are active"), this);
    m_onlyWhileActive->setObjectName(QStringLiteral("onlyWhileActiveSwitch"));
    m_onlyWhileActive->setFont(TextStyles::font(Style::caption));
    connect(m_onlyWhileActive, &QCheckBox::clicked, this,
            [this](bool on) { m_state.setKeepAwakeOnlyWhileActive(on); });
    layout->addWidget(m_onlyWhileActive);

    m_voiceLauncher = new QCheckBox(QStringLiteral("Voice session launcher"), this);
    m_voiceLauncher->setObjectName(QStringLiteral("voiceLauncherSwitch"));
    connect(m_voiceLauncher, &QCheckBox::clicked, this,
            [this](bool on) { m_state.setRemoteLauncherEnabled(on); });
    layout->addWidget(m_voiceLauncher);

    // 9. Pause: started as its own task; the panel does not wait for it.
    m_pause = new QPushButton(Symbols::stopCircle(TextStyles::red()),
                              QStringLiteral("Signal Pause to Agents"), this);
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    QPalette destructive = m_pause->palette();
    destructive.setColor(QPalette::ButtonText, TextStyles::red());
    m_pause->setPalette(destructive);
    connect(m_pause, &QPushButton::clicked, this, [this] { m_state.signalPause(); });
    layout->addWidget(m_pause, 0, Qt::AlignLeft);

    layout->addWidget(divider(this));
    layout->addWidget(new ProjectsSection(m_state, this));
    layout->addWidget(divider(this));

    auto* quit = TextStyles::plainButton(QStringLiteral("Quit OvraMac"), this);
    quit->setObjectName(QStringLiteral("quitButton"));
    connect(quit, &QPushButton::clicked, this, &MenuPanel::quitRequested);
    layout->addWidget(quit, 0, Qt::AlignLeft);

    connect(&m_state, &MacCompanionState::statusMessageChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::serverConnectedChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::phoneLiveChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::lastLaunchedChanged, this, &MenuPanel::refreshLastLaunched);
    connect(&m_state, &MacCompanionState::activeLocalToolsChanged, this, &MenuPanel::refreshTools);
    connect(&m_state, &MacCompanionState::installedToolsChanged, this, &MenuPanel::refreshTools);
    connect(&m_state, &MacCompanionState::keepAwakeChanged, this, &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::keepAwakeOnlyWhileActiveChanged, this,
            &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::sleepGuardActiveChanged, this, &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::remoteLauncherEnabledChanged, this,
            &MenuPanel::refreshVoiceLauncher);
    refreshStatus();
    refreshLastLaunched();
    refreshTools();
    refreshKeepAwake();
    refreshVoiceLauncher();
}

void MenuPanel::refreshStatus() {
    m_dot->setPixmap(dot(dotColor(m_state.serverConnected(), m_state.phoneLive())));
    m_dot->setProperty("color", dotColor(m_state.serverConnected(), m_state.phoneLive()));
    m_status->setText(m_state.statusMessage());
}

void MenuPanel::refreshLastLaunched() {
    const auto& line = m_state.lastLaunched();
    m_lastLaunched->setText(line.value_or(QString()));
    m_lastLaunched->setVisible(line.has_value());
}

void MenuPanel::refreshTools() {
    const auto& active = m_state.activeLocalTools();
    m_activeText->setText(QStringLiteral("Active: ") + ToolNames::joined(active));
    m_activeRow->setVisible(!active.empty());
    m_pause->setVisible(!active.empty());
    const auto& installed = m_state.installedTools();
    m_ready->setText(QStringLiteral("Ready: ") + ToolNames::joined(installed));
    m_ready->setVisible(!installed.empty());
}

void MenuPanel::refreshKeepAwake() {
    m_keepAwake->setText(QStringLiteral("Keep Mac awake (") +
                         (m_state.sleepGuardActive() ? QStringLiteral("Active") : QStringLiteral("Standby")) +
                         QStringLiteral(")"));
    m_keepAwake->setChecked(m_state.keepAwake());
    m_onlyWhileActive->setChecked(m_state.keepAwakeOnlyWhileActive());
    m_onlyWhileActive->setVisible(m_state.keepAwake());
}

void MenuPanel::refreshVoiceLauncher() {
    m_voiceLauncher->setChecked(m_state.remoteLauncherEnabled());
}

} // namespace ovramac
