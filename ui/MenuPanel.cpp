#include "MenuPanel.h"

#include "ConnectDialog.h"
#include "ProjectsSection.h"
#include "RecentLaunchesView.h"
#include "Symbols.h"
#include "TextStyles.h"
#include "ToolNames.h"

#include "ovramac/app/MacCompanionState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace ovramac {
namespace {

using Style = TextStyles::Style;
using Tone = TextStyles::Tone;
using SystemColor = TextStyles::SystemColor;

constexpr int panelWidth = 300;
// Kept free between the panel and the screen's edges, as where it is placed.
constexpr int screenMargin = 4;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setProperty("divider", true);
    TextStyles::apply(*line, Style::body, Tone::tertiary);
    return line;
}

// The panel's words for a setting, from the table of settings.
QString labelOf(Setting setting) {
    const auto label = AppSettings::row(setting).panelLabel;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// Host names, addresses and certificate words come without spaces; a break is allowed after each
// dot, slash and colon so that a long one wraps within the panel instead of running off its edge.
QString breakableLine(const QString& text) {
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        shown.append(text[i]);
        const bool inWord = i + 1 < text.size() && !text[i + 1].isSpace();
        if (inWord && (text[i] == u'.' || text[i] == u'/' || text[i] == u':')) shown.append(QChar(0x200B));
    }
    return shown;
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

#ifndef Q_OS_MACOS
// Where launches open, on Linux: a terminal window, tmux, or whichever fits. Follows the setting.
// A switch for an on/off setting that nothing else on the panel follows: it shows the setting,
// writes it when flipped, and goes back when the write failed.
QCheckBox* settingSwitch(MacCompanionState& state, Setting setting, const char* name,
                         void (MacCompanionState::*changed)(), QWidget* parent) {
    auto* box = new QCheckBox(labelOf(setting), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(box->text());
    const auto show = [&state, setting, box] { box->setChecked(state.settings().isOn(setting)); };
    show();
    QObject::connect(box, &QCheckBox::clicked, box, [&state, setting, show](bool on) {
        if (!state.set(setting, on ? "on" : "off")) show();
    });
    QObject::connect(&state, changed, box, show);
    return box;
}

QWidget* terminalChoice(MacCompanionState& state, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(labelOf(Setting::terminal), row);
    label->setFont(TextStyles::font(Style::caption));
    auto* choice = new QComboBox(row);
    choice->setObjectName(QStringLiteral("terminalModeChoice"));
    choice->setAccessibleName(labelOf(Setting::terminal));
    choice->addItem(QStringLiteral("Auto"), QStringLiteral("auto"));
    choice->addItem(QStringLiteral("Terminal window"), QStringLiteral("window"));
    choice->addItem(QStringLiteral("tmux"), QStringLiteral("tmux"));
    choice->setToolTip(QStringLiteral("Auto: a terminal window on a desktop, otherwise tmux. "
                                      "Attach with: tmux attach -t ovramac"));
    label->setBuddy(choice);
    line->addWidget(label);
    line->addWidget(choice, 1);
    const auto refresh = [&state, choice] {
        choice->setCurrentIndex(choice->findData(state.terminalMode()));
    };
    refresh();
    QObject::connect(&state, &MacCompanionState::terminalModeChanged, choice, refresh);
    // A choice the store did not take changed nothing: the box goes back to the setting.
    QObject::connect(choice, &QComboBox::activated, choice, [&state, choice, refresh](int index) {
        if (!state.setTerminalMode(choice->itemData(index).toString())) refresh();
    });
    return row;
}
#endif

void collectFocusChain(QLayout* layout, std::vector<QWidget*>& chain);

// Every widget below `widget`, in the order of the layouts, that Tab should reach.
void collectFocusChain(QWidget* widget, std::vector<QWidget*>& chain) {
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget()) collectFocusChain(scroll->widget(), chain);
        return;
    }
    if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
    if (widget->layout()) collectFocusChain(widget->layout(), chain);
}

// The same for the widgets of `layout`, nested layouts included.
void collectFocusChain(QLayout* layout, std::vector<QWidget*>& chain) {
    for (int i = 0; i < layout->count(); ++i) {
        auto* item = layout->itemAt(i);
        if (auto* child = item->widget())
            collectFocusChain(child, chain);
        else if (auto* inner = item->layout())
            collectFocusChain(inner, chain);
    }
}

} // namespace

QColor MenuPanel::dotColor(bool serverConnected, bool phoneLive) {
    return dotColor(serverConnected, phoneLive, QApplication::palette());
}

QColor MenuPanel::dotColor(bool serverConnected, bool phoneLive, const QPalette& palette) {
    if (!serverConnected) return TextStyles::system(SystemColor::red, palette);
    return TextStyles::system(phoneLive ? SystemColor::green : SystemColor::orange, palette);
}

MenuPanel::MenuPanel(MacCompanionState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("menuPanel"));
    setAccessibleName(QStringLiteral("OvraMac"));
    setFixedWidth(panelWidth);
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
    TextStyles::showPlainText(*m_status);
    TextStyles::apply(*m_status, Style::subheadline, Tone::primary, true);
    statusLine->addWidget(m_dot, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_status, 1, Qt::AlignVCenter);
    layout->addWidget(statusRow);
    // Why the server is out of reach, while it is; the reasons come from Qt and the server's host.
    m_statusDetail = new QLabel(this);
    m_statusDetail->setObjectName(QStringLiteral("statusDetail"));
    m_statusDetail->setWordWrap(true);
    TextStyles::showPlainText(*m_statusDetail);
    TextStyles::apply(*m_statusDetail, Style::caption, Tone::secondary);
    layout->addWidget(m_statusDetail);

    // Pointing the app at a server without editing the file by hand, while it is not connected.
    m_connect = new QPushButton(QStringLiteral("Connect to Server..."), this);
    m_connect->setObjectName(QStringLiteral("connectServerButton"));
    m_connect->setAccessibleName(QStringLiteral("Connect to Server"));
    connect(m_connect, &QPushButton::clicked, this, [this] {
        runDialog([this] {
            ConnectDialog dialog(m_state);
            dialog.exec();
        });
    });
    layout->addWidget(m_connect, 0, Qt::AlignLeft);
    // Warnings and failures, one per line; their text comes from files and the user's folders.
    m_notices = new QLabel(this);
    m_notices->setObjectName(QStringLiteral("notices"));
    m_notices->setTextFormat(Qt::PlainText);
    m_notices->setWordWrap(true);
    TextStyles::apply(*m_notices, Style::caption, Tone::secondary);
    layout->addWidget(m_notices);

    // 2. Last action.
    m_lastLaunched = new QLabel(this);
    m_lastLaunched->setObjectName(QStringLiteral("lastLaunched"));
    m_lastLaunched->setWordWrap(true);
    TextStyles::showPlainText(*m_lastLaunched);
    TextStyles::apply(*m_lastLaunched, Style::caption, Tone::secondary);
    layout->addWidget(m_lastLaunched);
    layout->addWidget(new RecentLaunchesView(m_state, this));

    // 3. Running agents.
    m_activeRow = new QWidget(this);
    m_activeRow->setObjectName(QStringLiteral("activeRow"));
    auto* activeLine = new QHBoxLayout(m_activeRow);
    activeLine->setContentsMargins(0, 0, 0, 0);
    activeLine->setSpacing(6);
    m_bolt = new QLabel(m_activeRow);
    m_bolt->setObjectName(QStringLiteral("activeSymbol"));
    m_activeText = new QLabel(m_activeRow);
    m_activeText->setObjectName(QStringLiteral("activeText"));
    m_activeText->setWordWrap(true);
    TextStyles::showPlainText(*m_activeText);
    TextStyles::apply(*m_activeText, Style::caption, Tone::primary);
    activeLine->addWidget(m_bolt, 0, Qt::AlignVCenter);
    activeLine->addWidget(m_activeText, 1, Qt::AlignVCenter);
    layout->addWidget(m_activeRow);

    // 4. Installed tools.
    m_ready = new QLabel(this);
    m_ready->setObjectName(QStringLiteral("readyText"));
    m_ready->setWordWrap(true);
    TextStyles::showPlainText(*m_ready);
    TextStyles::apply(*m_ready, Style::caption2, Tone::secondary);
    layout->addWidget(m_ready);

    layout->addWidget(divider(this));

    // 6 to 8. The settings, written straight into their properties. A switch flips itself when
    // clicked: where the store did not take the write, the property did not change, and the
    // switch flips back.
    m_keepAwake = new QCheckBox(this);
    m_keepAwake->setObjectName(QStringLiteral("keepAwakeSwitch"));
    connect(m_keepAwake, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_state.setKeepAwake(on)) refreshKeepAwake();
    });
    layout->addWidget(m_keepAwake);

    m_onlyWhileActive = new QCheckBox(labelOf(Setting::keepAwakeOnlyWhileActive), this);
    m_onlyWhileActive->setObjectName(QStringLiteral("onlyWhileActiveSwitch"));
    m_onlyWhileActive->setFont(TextStyles::font(Style::caption));
    connect(m_onlyWhileActive, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_state.setKeepAwakeOnlyWhileActive(on)) refreshKeepAwake();
    });
    layout->addWidget(m_onlyWhileActive);

    m_voiceLauncher = new QCheckBox(labelOf(Setting::voiceLauncher), this);
    m_voiceLauncher->setObjectName(QStringLiteral("voiceLauncherSwitch"));
    connect(m_voiceLauncher, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_state.setRemoteLauncherEnabled(on)) refreshVoiceLauncher();
    });
    layout->addWidget(m_voiceLauncher);
#ifndef Q_OS_MACOS
    layout->addWidget(terminalChoice(m_state, this));
#endif

    layout->addWidget(settingSwitch(m_state, Setting::notifyOnPhoneLaunches, "notifySwitch",
                                    &MacCompanionState::notifyOnPhoneLaunchesChanged, this));
    layout->addWidget(settingSwitch(m_state, Setting::followAgents, "followSwitch",
                                    &MacCompanionState::followAgentsChanged, this));
    layout->addWidget(settingSwitch(m_state, Setting::startAtLogin, "startAtLoginSwitch",
                                    &MacCompanionState::startAtLoginChanged, this));

    // 9. Pause: started as its own task; the panel does not wait for it.
    m_pause = new QPushButton(QStringLiteral("Signal Pause to Agents"), this);
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    m_pause->setAccessibleName(QStringLiteral("Signal Pause to Agents"));
    connect(m_pause, &QPushButton::clicked, this, [this] { m_state.signalPause(); });
    layout->addWidget(m_pause, 0, Qt::AlignLeft);

    layout->addWidget(divider(this));
    m_projects = new ProjectsSection(m_state, this);
    connect(m_projects, &ProjectsSection::addFolderRequested, this,
            [this] { runDialog([this] { m_state.addProjectFolder(); }); });
    layout->addWidget(m_projects);
    layout->addWidget(divider(this));

    m_quit = new QPushButton(QStringLiteral("Quit OvraMac"), this);
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_quit->setAccessibleName(QStringLiteral("Quit OvraMac"));
    connect(m_quit, &QPushButton::clicked, this, &MenuPanel::quitRequested);
    layout->addWidget(m_quit, 0, Qt::AlignLeft);

    m_keepAwake->setAccessibleName(labelOf(Setting::keepAwake));
    m_onlyWhileActive->setAccessibleName(m_onlyWhileActive->text());
    m_voiceLauncher->setAccessibleName(m_voiceLauncher->text());
    connect(&m_state, &MacCompanionState::projectsChanged, this, &MenuPanel::refreshTabOrder);

    connect(&m_state, &MacCompanionState::statusMessageChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::serverConnectedChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::phoneLiveChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::statusDetailChanged, this, &MenuPanel::refreshStatus);
    connect(&m_state, &MacCompanionState::lastLaunchedChanged, this, &MenuPanel::refreshLastLaunched);
    connect(&m_state, &MacCompanionState::activeLocalToolsChanged, this, &MenuPanel::refreshTools);
    connect(&m_state, &MacCompanionState::installedToolsChanged, this, &MenuPanel::refreshTools);
    connect(&m_state, &MacCompanionState::keepAwakeChanged, this, &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::keepAwakeOnlyWhileActiveChanged, this,
            &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::sleepGuardActiveChanged, this, &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::sleepGuardUnavailableChanged, this, &MenuPanel::refreshKeepAwake);
    connect(&m_state, &MacCompanionState::remoteLauncherEnabledChanged, this,
            &MenuPanel::refreshVoiceLauncher);
    refreshStatus();
    refreshLastLaunched();
    refreshTools();
    refreshKeepAwake();
    refreshVoiceLauncher();
    connect(&m_state, &MacCompanionState::noticesChanged, this, &MenuPanel::refreshNotices);
    refreshNotices();
    refreshColors();
    refreshTabOrder();
}

bool MenuPanel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Rows that come or go resize the panel both ways at once, also while it is open.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fitContent();
    return handled;
}

void MenuPanel::fitContent() {
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    const auto heightOfContent = [this] {
        layout()->invalidate();
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(panelWidth)
                                             : layout()->totalSizeHint().height();
    };
    if (where) {
        const int available = where->availableGeometry().height() - 2 * screenMargin;
        m_projects->limitRowsHeight(available - (heightOfContent() - m_projects->rowsHeight()));
    }
    const QSize size(panelWidth, heightOfContent());
    if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
    // Measuring afresh posted a layout request of its own; answering it would measure again,
    // and so on for as long as the panel lives. Lay the rows out now and drop it.
    layout()->activate();
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

void MenuPanel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refreshColors();
}

void MenuPanel::runDialog(const std::function<void()>& dialog) {
    const bool wasShown = isVisible();
    hide();
    dialog();
    if (wasShown) emit reopenRequested();
}

void MenuPanel::refreshColors() {
    TextStyles::refreshTones(*this);
    const int boltSize = QFontMetrics(TextStyles::font(Style::caption)).height();
    m_bolt->setPixmap(Symbols::bolt(TextStyles::system(SystemColor::mint, palette()), boltSize)
                          .pixmap(QSize(boltSize, boltSize), devicePixelRatioF()));
    const QColor red = TextStyles::system(SystemColor::red, palette());
    m_pause->setIcon(Symbols::stopCircle(red));
    QPalette destructive = m_pause->palette();
    destructive.setColor(QPalette::ButtonText, TextStyles::destructiveText(palette()));
    m_pause->setPalette(destructive);
    refreshStatus();
}

void MenuPanel::refreshTabOrder() {
    std::vector<QWidget*> chain;
    collectFocusChain(this, chain);
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void MenuPanel::refreshNotices() {
    const auto lines = m_state.notices();
    m_notices->setText(lines.join(u'\n'));
    m_notices->setVisible(!lines.isEmpty());
}

void MenuPanel::refreshStatus() {
    const bool connected = m_state.serverConnected();
    const QColor color = dotColor(connected, m_state.phoneLive(), palette());
    m_dot->setPixmap(dot(color));
    m_dot->setProperty("color", color);
    m_dot->setAccessibleName(!connected            ? QStringLiteral("Server not connected")
                             : m_state.phoneLive() ? QStringLiteral("iPhone live")
                                                   : QStringLiteral("iPhone idle"));
    m_status->setText(m_state.statusMessage());
    const auto& detail = m_state.statusDetail();
    m_statusDetail->setText(breakableLine(detail));
    // Read out as it is written, without the break marks.
    m_statusDetail->setAccessibleName(detail);
    m_statusDetail->setVisible(!detail.isEmpty());
    m_connect->setVisible(!connected);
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
    const QString word = m_state.sleepGuardActive() ? QStringLiteral("Active")
                         : m_state.sleepGuardUnavailable()
                             ? QString::fromUtf8(KeepAwakePolicy::unavailableWords)
                             : QStringLiteral("Standby");
    const QString text = labelOf(Setting::keepAwake) + QStringLiteral(" (") + word + QStringLiteral(")");
    // A check box does not wrap its text: the longer reason is broken to the panel's width.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_keepAwake) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_keepAwake);
    const auto margins = layout()->contentsMargins();
    m_keepAwake->setText(TextStyles::wrapped(text, m_keepAwake->fontMetrics(),
                                             panelWidth - margins.left() - margins.right() - indicator));
    m_keepAwake->setChecked(m_state.keepAwake());
    m_onlyWhileActive->setChecked(m_state.keepAwakeOnlyWhileActive());
    m_onlyWhileActive->setVisible(m_state.keepAwake());
}

void MenuPanel::refreshVoiceLauncher() {
    m_voiceLauncher->setChecked(m_state.remoteLauncherEnabled());
}

} // namespace ovramac
