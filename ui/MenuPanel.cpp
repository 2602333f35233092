#include "MenuPanel.h"

#include "ConnectDialog.h"
#include "FollowedAgentsView.h"
#include "ProjectsSection.h"
#include "RecentLaunchesView.h"
#include "Symbols.h"
#include "TextStyles.h"
#include "ToolNames.h"

#include "ovramac/app/Companion.h"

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

// The panel's one width: fitContent() measures the height of wrapped text for it, and
// refreshKeepAwake() breaks its label by it, so both must use this same value.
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

QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The panel's words for a setting, from the table of settings.
QString labelOf(Setting setting) {
    return textOf(AppSettings::row(setting).panelLabel);
}

// Host names, addresses and certificate words come without spaces; a break is allowed after each
// dot, slash and colon so that a long one wraps within the panel instead of running off its edge.
QString breakableLine(const QString& text) {
    QString shown;
    // Room for one break per eight characters is a first estimate; text with more of them makes
    // the string grow as usual.
    shown.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        shown.append(text[i]);
        const bool inWord = i + 1 < text.size() && !text[i + 1].isSpace();
        // The mark is a zero-width space, added only where the word goes on. In "a.b: c" the dot
        // gets one, as "b" follows; the colon gets none, as the space after it is already a place
        // to wrap. The last character gets none either.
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

// Runs `show` on `context` each time `setting` changes.
template <class Show> void whenChanged(const Companion& state, Setting setting, QObject* context, Show show) {
    QObject::connect(&state.settings(), &AppSettings::changed, context, [setting, show](Setting changed) {
        if (changed == setting) show();
    });
}

// A switch for an on/off setting that nothing else on the panel follows: it shows the setting,
// writes it when flipped, and goes back when the write failed.
QCheckBox* settingSwitch(Companion& state, Setting setting, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(labelOf(setting), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(box->text());
    const auto show = [&state, setting, box] { box->setChecked(state.settings().isOn(setting)); };
    show();
    QObject::connect(box, &QCheckBox::clicked, box, [&state, setting, show](bool on) {
        if (!state.set(setting, on ? "on" : "off")) show();
    });
    whenChanged(state, setting, box, show);
    return box;
}

#ifndef Q_OS_MACOS
// Where launches open, on Linux: a terminal window, tmux, or whichever fits. Follows the setting.
QWidget* terminalChoice(Companion& state, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(labelOf(Setting::terminal), row);
    label->setFont(TextStyles::font(Style::caption));
    auto* choice = new QComboBox(row);
    choice->setObjectName(QStringLiteral("terminalModeChoice"));
    choice->setAccessibleName(labelOf(Setting::terminal));
    const auto& setting = AppSettings::row(Setting::terminal);
    for (std::size_t i = 0; i < setting.values.size(); ++i)
        choice->addItem(textOf(setting.valueLabels[i]), textOf(setting.values[i]));
    choice->setToolTip(QStringLiteral("Auto: a terminal window on a desktop, otherwise tmux. "
                                      "Attach with: tmux attach -t ovramac"));
    label->setBuddy(choice);
    line->addWidget(label);
    line->addWidget(choice, 1);
    const auto refresh = [&state, choice] {
        choice->setCurrentIndex(choice->findData(state.terminalMode()));
    };
    refresh();
    whenChanged(state, Setting::terminal, choice, refresh);
    // A choice the store did not take changed nothing: the box goes back to the setting.
    QObject::connect(choice, &QComboBox::activated, choice, [&state, choice, refresh](int index) {
        if (!state.setTerminalMode(choice->itemData(index).toString())) refresh();
    });
    return row;
}
#endif

// Declared ahead because the two overloads call each other: a widget walks its layout, and a
// layout walks its widgets.
void collectFocusChain(QLayout* layout, std::vector<QWidget*>& chain);

// Every widget below `widget`, in the order of the layouts, that Tab should reach.
void collectFocusChain(QWidget* widget, std::vector<QWidget*>& chain) {
    // The walk goes straight to the scrolled content, because that widget hangs in the scroll area
    // and not in a layout. The scroll area itself is left out of the chain.
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget()) collectFocusChain(scroll->widget(), chain);
        return;
    }
    // The focus policy is a set of bits, so StrongFocus passes this test too. A widget comes
    // before whatever its own layout holds.
    if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
    if (widget->layout()) collectFocusChain(widget->layout(), chain);
}

// The same for the widgets of `layout`, nested layouts included.
void collectFocusChain(QLayout* layout, std::vector<QWidget*>& chain) {
    // Spacers are neither widget nor layout and are passed over. Hidden widgets are still listed
    // by the layout and so join the chain, which keeps their place right for when they are shown
    // later.
    for (int i = 0; i < layout->count(); ++i) {
        auto* item = layout->itemAt(i);
        if (auto* child = item->widget())
            collectFocusChain(child, chain);
        else if (auto* inner = item->layout())
            collectFocusChain(inner, chain);
    }
}

} // namespace

// For callers without a palette at hand; the panel passes its own, so that the dot matches the
// widget it is drawn on.
QColor MenuPanel::dotColor(bool serverConnected, bool phoneLive) {
    return dotColor(serverConnected, phoneLive, QApplication::palette());
}

// The connection decides first: without a server the dot is red even if phoneLive is true. With a
// server it is green for a live phone and orange for an idle one.
QColor MenuPanel::dotColor(bool serverConnected, bool phoneLive, const QPalette& palette) {
    if (!serverConnected) return TextStyles::system(SystemColor::red, palette);
    return TextStyles::system(phoneLive ? SystemColor::green : SystemColor::orange, palette);
}

MenuPanel::MenuPanel(Companion& state, QWidget* parent) : QWidget(parent), m_state(state) {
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
    // Two lines are kept for it, the longest it usually takes, so the switches under it stay put.
    m_status->setMinimumHeight(2 * QFontMetrics(m_status->font()).lineSpacing());
    statusLine->addWidget(m_dot, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_status, 1, Qt::AlignVCenter);
    layout->addWidget(statusRow);
    // The server is set and changed from the status line, under it: a button "Connect to
    // Server..." while there is no config file, a quieter "Change Server..." once there is. Always
    // there and as tall in either form, so nothing under it moves.
    m_connect = new QPushButton(QStringLiteral("Connect to Server..."), this);
    m_connect->setObjectName(QStringLiteral("connectServerButton"));
    m_connect->setFixedHeight(m_connect->sizeHint().height());
    connect(m_connect, &QPushButton::clicked, this, &MenuPanel::changeServer);
    auto* connectLine = new QHBoxLayout;
    connectLine->setContentsMargins(m_dot->width() + statusLine->spacing(), 0, 0, 0);
    connectLine->addWidget(m_connect, 0, Qt::AlignLeft);
    layout->addLayout(connectLine);
    // The rows above the projects are the controls: what comes and goes while the panel is open
    // sits below them, so that a click aimed at a switch never lands on the one next to it.
    layout->addWidget(divider(this));

    // The settings, written straight into their properties. A switch flips itself when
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

    layout->addWidget(settingSwitch(m_state, Setting::notifyOnPhoneLaunches, "notifySwitch", this));
    auto* follow = settingSwitch(m_state, Setting::followAgents, "followSwitch", this);
    if (!m_state.followingAvailable()) {
        // Without tmux there is nothing to follow agents in: the switch says so and stays off.
        follow->setChecked(false);
        follow->setEnabled(false);
        follow->setText(follow->text() + QStringLiteral(" (unavailable: ") +
                        QString::fromUtf8(AgentFollower::unavailableReason.data(),
                                          static_cast<qsizetype>(AgentFollower::unavailableReason.size())) +
                        QStringLiteral(")"));
        follow->setAccessibleName(follow->text());
    }
    layout->addWidget(follow);
    layout->addWidget(settingSwitch(m_state, Setting::startAtLogin, "startAtLoginSwitch", this));

    layout->addWidget(divider(this));
    m_projects = new ProjectsSection(m_state, this);
    connect(m_projects, &ProjectsSection::addFolderRequested, this,
            [this] { runDialog([this] { m_state.addProjectFolder(); }); });
    // A project that starts has its terminal to look at: the panel gets out of the way.
    connect(m_projects, &ProjectsSection::launchStarted, this, &MenuPanel::launchStarted);
    // Once every row has its new height, not in the middle of the change.
    connect(m_projects, &ProjectsSection::rowsResized, this, &MenuPanel::fitContent, Qt::QueuedConnection);
    layout->addWidget(m_projects);

    // What the app has to say, which comes and goes: under every control but Quit.
    m_messages = new QWidget(this);
    m_messages->setObjectName(QStringLiteral("messages"));
    auto* messages = new QVBoxLayout(m_messages);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->setSpacing(layout->spacing());
    messages->addWidget(divider(m_messages));
    layout->addWidget(m_messages);
    // Why the server is out of reach, while it is; the reasons come from Qt and the server's host.
    // As large as the status and in its colour: it is the half of the status that says what to do.
    m_statusDetail = new QLabel(m_messages);
    m_statusDetail->setObjectName(QStringLiteral("statusDetail"));
    m_statusDetail->setWordWrap(true);
    TextStyles::showPlainText(*m_statusDetail);
    TextStyles::apply(*m_statusDetail, Style::subheadline, Tone::primary);
    messages->addWidget(m_statusDetail);

    // Warnings and failures, one per line; their text comes from files and the user's folders.
    m_notices = new QLabel(m_messages);
    m_notices->setObjectName(QStringLiteral("notices"));
    m_notices->setTextFormat(Qt::PlainText);
    m_notices->setWordWrap(true);
    TextStyles::apply(*m_notices, Style::caption, Tone::secondary);
    messages->addWidget(m_notices);

    // The last action.
    m_lastLaunched = new QLabel(m_messages);
    m_lastLaunched->setObjectName(QStringLiteral("lastLaunched"));
    m_lastLaunched->setWordWrap(true);
    TextStyles::showPlainText(*m_lastLaunched);
    TextStyles::apply(*m_lastLaunched, Style::caption, Tone::secondary);
    messages->addWidget(m_lastLaunched);
    m_recent = new RecentLaunchesView(m_state, m_messages);
    connect(m_recent, &RecentLaunchesView::launchStarted, this, &MenuPanel::launchStarted);
    messages->addWidget(m_recent);
    // The agents the phone follows, under their projects.
    messages->addWidget(new FollowedAgentsView(m_state, m_messages));

    // Running agents.
    m_activeRow = new QWidget(m_messages);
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
    messages->addWidget(m_activeRow);

    // Pause, while agents run: started as its own task; the panel does not wait for it.
    m_pause = new QPushButton(QStringLiteral("Signal Pause to Agents"), m_messages);
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    m_pause->setAccessibleName(QStringLiteral("Signal Pause to Agents"));
    connect(m_pause, &QPushButton::clicked, this, [this] { m_state.signalPause(); });
    messages->addWidget(m_pause, 0, Qt::AlignLeft);

    // Installed tools.
    m_ready = new QLabel(m_messages);
    m_ready->setObjectName(QStringLiteral("readyText"));
    m_ready->setWordWrap(true);
    TextStyles::showPlainText(*m_ready);
    TextStyles::apply(*m_ready, Style::caption2, Tone::secondary);
    messages->addWidget(m_ready);

    layout->addWidget(divider(this));

    m_quit = new QPushButton(QStringLiteral("Quit OvraMac"), this);
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_quit->setAccessibleName(QStringLiteral("Quit OvraMac"));
    connect(m_quit, &QPushButton::clicked, this, &MenuPanel::quitRequested);
    layout->addWidget(m_quit, 0, Qt::AlignLeft);

    m_keepAwake->setAccessibleName(labelOf(Setting::keepAwake));
    m_onlyWhileActive->setAccessibleName(m_onlyWhileActive->text());
    m_voiceLauncher->setAccessibleName(m_voiceLauncher->text());
    // Also when an offer to undo ends, which changes no project.
    connect(m_projects, &ProjectsSection::rowsRebuilt, this, &MenuPanel::refreshTabOrder);

    const auto& link = m_state.serverLink();
    for (const auto changed : {&ServerLink::statusMessageChanged, &ServerLink::serverConnectedChanged,
                               &ServerLink::phoneLiveChanged, &ServerLink::statusDetailChanged})
        connect(&link, changed, this, &MenuPanel::refreshStatus);
    connect(&m_state.launcher(), &Launcher::lastLaunchedChanged, this, &MenuPanel::refreshLastLaunched);
    connect(&m_state, &Companion::activeLocalToolsChanged, this, &MenuPanel::refreshTools);
    connect(&m_state, &Companion::installedToolsChanged, this, &MenuPanel::refreshTools);
    const auto refreshKeepAwake = [this] { this->refreshKeepAwake(); };
    whenChanged(m_state, Setting::keepAwake, this, refreshKeepAwake);
    whenChanged(m_state, Setting::keepAwakeOnlyWhileActive, this, refreshKeepAwake);
    connect(&m_state.keepAwakePolicy(), &KeepAwakePolicy::heldChanged, this, &MenuPanel::refreshKeepAwake);
    connect(&m_state.keepAwakePolicy(), &KeepAwakePolicy::unavailableChanged, this,
            &MenuPanel::refreshKeepAwake);
    whenChanged(m_state, Setting::voiceLauncher, this, [this] { refreshVoiceLauncher(); });
    refreshStatus();
    refreshLastLaunched();
    refreshTools();
    refreshKeepAwake();
    refreshVoiceLauncher();
    connect(&m_state, &Companion::noticesChanged, this, &MenuPanel::refreshNotices);
    refreshNotices();
    connect(&m_state.launcher(), &Launcher::recentLaunchesChanged, this, &MenuPanel::refreshMessages);
    refreshMessages();
    refreshColors();
    refreshTabOrder();
}

bool MenuPanel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Rows that come or go resize the panel both ways at once, also while it is open.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fitContent();
    // While open, the running tools it shows are looked at closely.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        m_state.setPanelShown(event->type() == QEvent::Show);
    return handled;
}

void MenuPanel::fitContent() {
    // A widget may have no screen yet, so the primary one stands in. With no screen at all the
    // rows keep their present height and only the panel's size is set.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    // Called twice, before and after the rows are bounded. The layout caches its sizes, so without
    // invalidate() the second call could return the height from before the bound.
    const auto heightOfContent = [this] {
        layout()->invalidate();
        // Wrapped labels get taller as the width shrinks, so the height is asked for at the
        // panel's width; the plain size hint would assume some other width.
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(panelWidth)
                                             : layout()->totalSizeHint().height();
    };
    if (where) {
        // Everything except the rows is measured first, and the rows get what is left. With 900
        // free on the screen, 892 remain after the margins; if the content is 1000 high and 400 of
        // it are rows, the rest needs 600 and the rows may take 292.
        const int available = where->availableGeometry().height() - 2 * screenMargin;
        m_projects->limitRowsHeight(available - (heightOfContent() - m_projects->rowsHeight()));
    }
    const QSize size(panelWidth, heightOfContent());
    // Both bounds are compared because setFixedSize() sets both. Skipping an equal size avoids
    // another round of resizing.
    if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
    // Measuring afresh posted a layout request of its own; answering it would measure again,
    // and so on for as long as the panel lives. Lay the rows out now and drop it.
    layout()->activate();
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

// Escape, or the platform's other cancel key, closes the panel. The event is not passed on then;
// all other keys get the default handling.
void MenuPanel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons and the dot are pixmaps in fixed colours, which do not follow a palette change by
    // themselves and must be made again.
    if (event->type() == QEvent::PaletteChange) refreshColors();
}

void MenuPanel::launchStarted() {
    if (m_closesAfterLaunch) close();
}

void MenuPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A frameless popup over a white window needs an edge of its own to stand out.
    QPainter painter(this);
    // One pixel wide at any scale, on the outermost pixels, right and bottom included.
    QPen edge(palette().color(QPalette::Mid), 1);
    edge.setJoinStyle(Qt::MiterJoin);
    painter.setPen(edge);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// The callback must not return before its dialog is closed, since the request to reopen follows at
// once. Visibility is noted before hide(), so a panel that was not open is not brought up. It asks
// by signal instead of calling show(), as the placing is done by whoever opens it.
void MenuPanel::runDialog(const std::function<void()>& dialog) {
    const bool wasShown = isVisible();
    hide();
    dialog();
    if (wasShown) emit reopenRequested();
}

void MenuPanel::changeServer() {
    runDialog([this] {
        ConnectDialog dialog(m_state);
        dialog.exec();
    });
}

void MenuPanel::refreshColors() {
    TextStyles::refreshTones(*this);
    // The bolt is as tall as a line of caption text, so it sits level with the words beside it and
    // grows with the font.
    const int boltSize = QFontMetrics(TextStyles::font(Style::caption)).height();
    m_bolt->setPixmap(Symbols::bolt(TextStyles::system(SystemColor::mint, palette()), boltSize)
                          .pixmap(QSize(boltSize, boltSize), devicePixelRatioF()));
    const QColor red = TextStyles::system(SystemColor::red, palette());
    m_pause->setIcon(Symbols::stopCircle(red));
    // Starts from the button's own palette and replaces just the text colour, so its other colours
    // stay as they are.
    QPalette destructive = m_pause->palette();
    destructive.setColor(QPalette::ButtonText, TextStyles::destructiveText(palette()));
    m_pause->setPalette(destructive);
    // The dot's colour comes from the palette too, so the status row is drawn again.
    refreshStatus();
}

void MenuPanel::refreshTabOrder() {
    std::vector<QWidget*> chain;
    collectFocusChain(this, chain);
    // Links neighbours in pairs: a, b, c becomes a to b, then b to c. Starting at 1 means that an
    // empty chain or a single widget needs no special case.
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void MenuPanel::refreshNotices() {
    const auto lines = m_state.notices();
    m_notices->setText(lines.join(u'\n'));
    m_notices->setVisible(!lines.isEmpty());
    refreshMessages();
}

void MenuPanel::refreshMessages() {
    bool any = false;
    for (const QWidget* row : std::initializer_list<const QWidget*>{m_statusDetail, m_notices, m_lastLaunched,
                                                                    m_recent, m_activeRow, m_pause, m_ready})
        any = any || !row->isHidden();
    m_messages->setVisible(any);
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
    refreshServerButton();
    refreshMessages();
}

void MenuPanel::refreshServerButton() {
    const bool configured = m_state.serverLink().isConfigured();
    if (m_connect->property("configured") == QVariant(configured)) return;
    m_connect->setProperty("configured", configured);
    m_connect->setText(configured ? QStringLiteral("Change Server...")
                                  : QStringLiteral("Connect to Server..."));
    m_connect->setAccessibleName(configured ? QStringLiteral("Change Server")
                                            : QStringLiteral("Connect to Server"));
    if (configured) {
        TextStyles::makePlain(*m_connect);
        TextStyles::apply(*m_connect, Style::caption, Tone::secondary);
        return;
    }
    m_connect->setFlat(false);
    m_connect->unsetCursor();
    m_connect->setStyleSheet(QString());
    TextStyles::apply(*m_connect, Style::body, Tone::primary);
}

void MenuPanel::refreshLastLaunched() {
    const auto& line = m_state.lastLaunched();
    m_lastLaunched->setText(line.value_or(QString()));
    m_lastLaunched->setVisible(line.has_value());
    refreshMessages();
}

void MenuPanel::refreshTools() {
    const auto& active = m_state.activeLocalTools();
    m_activeText->setText(QStringLiteral("Active: ") + ToolNames::joined(active));
    m_activeRow->setVisible(!active.empty());
    m_pause->setVisible(!active.empty());
    const auto& installed = m_state.installedTools();
    m_ready->setText(QStringLiteral("Ready: ") + ToolNames::joined(installed));
    m_ready->setVisible(!installed.empty());
    refreshMessages();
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
    const int width = panelWidth - margins.left() - margins.right() - indicator;
    m_keepAwake->setText(TextStyles::wrapped(text, m_keepAwake->fontMetrics(), width));
    // As tall as its longest form, so that the switches under it stay where they are.
    const QString longest = labelOf(Setting::keepAwake) + QStringLiteral(" (") +
                            QString::fromUtf8(KeepAwakePolicy::unavailableWords) + QStringLiteral(")");
    const int lines = int(TextStyles::wrapped(longest, m_keepAwake->fontMetrics(), width).count(u'\n')) + 1;
    m_keepAwake->setMinimumHeight(
        std::max(m_keepAwake->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, m_keepAwake),
                 lines * m_keepAwake->fontMetrics().lineSpacing()));
    m_keepAwake->setChecked(m_state.keepAwake());
    m_onlyWhileActive->setChecked(m_state.keepAwakeOnlyWhileActive());
    // Greyed rather than hidden while keeping awake is off: the switches under it hold still.
    m_onlyWhileActive->setEnabled(m_state.keepAwake());
}

void MenuPanel::refreshVoiceLauncher() {
    m_voiceLauncher->setChecked(m_state.remoteLauncherEnabled());
}

} // namespace ovramac
