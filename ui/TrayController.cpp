#include "TrayController.h"

#include "MenuPanel.h"
#ifdef OVRAMAC_STATUS_NOTIFIER_ITEM
#include "StatusNotifierItem.h"
#endif
#include "Symbols.h"

#include "ovramac/app/AppVersion.h"
#include "ovramac/app/Companion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>

namespace ovramac {
namespace {

// Tray hosts start late at login; this long is waited for one before the panel shows as a window.
constexpr int trayWaitChecks = 20;
constexpr int trayCheckMilliseconds = 250;

// Names a user's icon theme may give the tray's faces; the package installs none of them, so a
// theme that has one meant it for this tray.
QString themeIconName(TrayLook look) {
    switch (look) {
    case TrayLook::disconnected:
        return QStringLiteral("ovramac-offline-symbolic");
    case TrayLook::idle:
        return QStringLiteral("ovramac-idle-symbolic");
    case TrayLook::live:
        return QStringLiteral("ovramac-live-symbolic");
    }
    return {};
}

// The face as the user's icon theme draws it, where the theme has one. Not asked of hicolor, the
// theme all others fall back to: the package installs none of these names there, and asking
// reads its whole index, which costs more memory than the rest of the tray.
QIcon themedOr(const QString& name, const QIcon& drawn) {
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) return drawn;
    return QIcon::fromTheme(name, drawn);
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace

TrayController::TrayController(Companion& state, SessionNameHeld nameHeld, QObject* parent)
    : QObject(parent), m_state(state), m_nameHeld(std::move(nameHeld)), m_tray(new QSystemTrayIcon(this)),
      m_menu(new QMenu()) {
    // The menu is always there, the panel only once opened: the menu hears of a new desktop
    // palette, which the icon follows.
    m_menu->installEventFilter(this);
    // Some hosts deliver only the context menu: it offers the panel and quitting too.
    connect(m_menu->addAction(QStringLiteral("Open OvraMac")), &QAction::triggered, this,
            &TrayController::showPanel);
    // The server can be changed from here too, without opening the panel first.
    m_changeServer = m_menu->addAction(QStringLiteral("Change Server..."));
    connect(m_changeServer, &QAction::triggered, this, [this] { panel()->changeServer(); });
    connect(m_menu->addAction(QStringLiteral("About OvraMac")), &QAction::triggered, this,
            &TrayController::showAbout);
    connect(m_menu->addAction(QStringLiteral("Quit OvraMac")), &QAction::triggered, qApp, &QApplication::quit,
            Qt::QueuedConnection);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePanel();
    });
    for (const auto changed : {&ServerLink::phoneLiveChanged, &ServerLink::serverConnectedChanged,
                               &ServerLink::statusMessageChanged})
        connect(&m_state.serverLink(), changed, this, &TrayController::refreshStatus);
    connect(&m_state.launcher(), &Launcher::lastLaunchedChanged, this, &TrayController::refreshStatus);
    connect(&m_state, &Companion::needsUserChanged, this, &TrayController::refreshStatus);
    // Notifications no desktop service took show as the tray's own message.
    connect(&m_state, &Companion::notificationUnshown, this,
            [this](const QString& summary, const QString& body) {
                if (m_tray->isVisible()) m_tray->showMessage(summary, body, Symbols::app());
            });
    refreshStatus();

    connect(&m_trayWatch, &QTimer::timeout, this, &TrayController::lookForTray);
    m_trayWatch.start(trayCheckMilliseconds);
    lookForTray();
}

MenuPanel* TrayController::panel() {
    // Built the first time it is wanted: most days it never opens, and its rows and fonts cost
    // memory and start-up time.
    if (!m_panel) {
        m_panel = new MenuPanel(m_state);
        m_panel->setWindowTitle(QStringLiteral("OvraMac"));
        setPanelMode();
        m_panel->installEventFilter(this);
        connect(m_panel, &MenuPanel::quitRequested, qApp, &QApplication::quit, Qt::QueuedConnection);
        connect(m_panel, &MenuPanel::reopenRequested, this, &TrayController::showPanel);
    }
    return m_panel;
}

void TrayController::setPanelMode() {
    if (m_windowed) {
        m_panel->setWindowFlags(Qt::Window);
        m_panel->setClosesAfterLaunch(false);
        return;
    }
    // A popup next to the icon; on Wayland, where it cannot be placed there, a frameless window
    // that closes when it loses focus.
    m_panel->setWindowFlags(onWayland() ? Qt::Tool | Qt::FramelessWindowHint
                                        : Qt::Popup | Qt::FramelessWindowHint);
    m_panel->setClosesAfterLaunch(true);
}

void TrayController::leaveWindowed() {
    if (!m_windowed) return;
    // A tray turned up: the window becomes the popup again, shown from the icon.
    m_windowed = false;
    if (!m_panel) return;
    m_panel->hide();
    setPanelMode();
}

TrayController::~TrayController() {
    delete m_about;
    delete m_panel;
    delete m_menu;
}

void TrayController::refreshStatus() {
    auto status = TrayStatus::of(m_state.serverConnected(), m_state.phoneLive(), needsAttention(),
                                 m_state.statusMessage(), m_state.lastLaunched());
    m_changeServer->setText(m_state.serverLink().isConfigured() ? QStringLiteral("Change Server...")
                                                                : QStringLiteral("Connect to Server..."));
    const QPalette palette = QApplication::palette();
    const bool redraw = status.look != m_status.look || palette != m_iconPalette || m_tray->icon().isNull();
    if (redraw) {
        m_iconPalette = palette;
        m_tray->setIcon(themedOr(themeIconName(status.look), Symbols::tray(status.look, palette)));
    }
    if (status.toolTip != m_tray->toolTip()) m_tray->setToolTip(status.toolTip);
#ifdef OVRAMAC_STATUS_NOTIFIER_ITEM
    if (m_item) {
        if (redraw) m_item->setIcon(itemIcon(status.look));
        m_item->setToolTip(status.toolTip);
        m_item->setStatus(status.itemStatus);
    }
#endif
    m_status = std::move(status);
}

bool TrayController::needsAttention() const {
    return m_state.needsUser();
}

QIcon TrayController::itemIcon(TrayLook look) {
    // Hosts draw the item's picture as given, on a bar whose colour they do not tell.
    return themedOr(themeIconName(look), Symbols::trayOnAnyBar(look));
}

bool TrayController::askForWatcher() {
#ifdef OVRAMAC_STATUS_NOTIFIER_ITEM
    // Qt's own item cannot say passive or needs attention: where a host's watcher is there, ours
    // stands in for it, and Qt's is never shown.
    if (!m_nameHeld) return false;
    // Without a display there is nothing to click, and a test's item must not reach a real bar.
    if (m_tray->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    m_askingForWatcher = true;
    m_nameHeld(StatusNotifierItem::watcherService(), [self = QPointer<TrayController>(this)](bool held) {
        if (!self) return;
        self->m_askingForWatcher = false;
        if (held && self->useStatusNotifierItem()) {
            self->trayFound();
            return;
        }
        self->lookForQtTray();
    });
    return true;
#else
    return false;
#endif
}

bool TrayController::useStatusNotifierItem() {
#ifdef OVRAMAC_STATUS_NOTIFIER_ITEM
    auto* item = new StatusNotifierItem(QDBusConnection::sessionBus(), this);
    if (!item->registerWithWatcher()) {
        delete item;
        return false;
    }
    m_item = item;
    connect(m_item, &StatusNotifierItem::activated, this, &TrayController::togglePanel);
    connect(m_item, &StatusNotifierItem::contextMenuRequested, this,
            [this](QPoint at) { m_menu->popup(at); });
    m_item->setIcon(itemIcon(m_status.look));
    m_item->setToolTip(m_status.toolTip);
    m_item->setStatus(m_status.itemStatus);
    return true;
#else
    return false;
#endif
}

void TrayController::lookForTray() {
    // While the bus is asked nothing is decided: an answer may still bring our own item.
    if (m_item || m_askingForWatcher || askForWatcher()) return;
    lookForQtTray();
}

void TrayController::trayFound() {
    leaveWindowed();
    m_trayWatch.stop();
    // The first-run panel, as on a tray: the item alone does not say that setup is needed.
    if (m_state.takeFirstRunHint()) showPanel();
}

void TrayController::lookForQtTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        const bool appeared = !m_tray->isVisible();
        if (appeared) m_tray->show();
        leaveWindowed();
        // Shown: Qt docks the icon again in a tray that restarts.
        m_trayWatch.stop();
        // Nothing to do before the server is set: the panel opens once by itself, at Connect. After
        // the window became the popup, which hides it.
        if (appeared && m_state.takeFirstRunHint()) showPanel();
        return;
    }
    if (m_windowed || ++m_trayChecks < trayWaitChecks) return;
    m_windowed = true;
    m_trayWatch.setInterval(2000);
    if (m_panel) setPanelMode();
    showPanel();
}

void TrayController::togglePanel() {
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    showPanel();
}

void TrayController::showPanel() {
    m_state.reloadStartAtLogin();
    panel()->fitContent();
    if (!m_windowed) placePanel();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void TrayController::showAbout() {
    if (!m_about) {
        m_about = new QMessageBox(
            QMessageBox::Information, QStringLiteral("About OvraMac"),
            QStringLiteral("OvraMac %1").arg(QString::fromUtf8(appVersion.data(), appVersion.size())),
            QMessageBox::Close);
        m_about->setObjectName(QStringLiteral("aboutBox"));
        m_about->setInformativeText(
            QStringLiteral("Start coding agents on this computer by speaking to your phone.\n\n"
                           "Free software under the MIT licence."));
        m_about->setIconPixmap(QIcon::fromTheme(QStringLiteral("ovramac"), Symbols::app()).pixmap(48, 48));
        // Not modal: the tray and the panel keep working while it is open.
        m_about->setAttribute(Qt::WA_DeleteOnClose);
        m_about->setModal(false);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void TrayController::placePanel() {
    // Next to the icon when the host says where it is, else next to the pointer.
    const QRect icon = m_tray->geometry();
    const QPoint anchor = icon.isValid() ? icon.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = m_panel->size();
    int x = anchor.x() - size.width() / 2;
    int y = icon.isValid() ? icon.bottom() + 4 : anchor.y() + 4;
    if (y + size.height() > area.bottom()) y = (icon.isValid() ? icon.top() : anchor.y()) - size.height() - 4;
    x = std::clamp(x, area.left() + 4, std::max(area.left() + 4, area.right() - size.width() - 4));
    y = std::clamp(y, area.top() + 4, std::max(area.top() + 4, area.bottom() - size.height() - 4));
    m_panel->move(x, y);
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_menu &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
        QMetaObject::invokeMethod(this, &TrayController::refreshStatus, Qt::QueuedConnection);
    if (watched == m_panel && m_panel) {
        // The panel follows its content: keep it next to the icon and on the screen.
        if (event->type() == QEvent::Resize && m_panel->isVisible() && !m_windowed) placePanel();
        if (event->type() == QEvent::WindowDeactivate && onWayland() && !m_windowed) m_panel->hide();
        if (event->type() == QEvent::Close && m_windowed) {
            // Closing the stand-in window only hides it; the app keeps running.
            event->ignore();
            m_panel->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ovramac
