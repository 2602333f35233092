/*
 * Draws the tray face on demand: paint() converts its rectangle to device pixels and takes the
 * bitmap from pixmap(), which draws each side length once and keeps it in m_drawn.
 */
#include "TrayIconEngine.h"

#include "Symbols.h"

#include <QPainter>
#include <algorithm>

namespace ovramac {

TrayIconEngine::TrayIconEngine(TrayLook look, const QColor& foreground, const QColor& accent, bool rim)
    : m_look(look), m_foreground(foreground), m_accent(accent), m_rim(rim) {}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    // At ratio 2 a 22x22 rectangle fetches a 44-pixel face, and tagging that with the ratio makes
    // it cover 22 units again, sharp.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect.topLeft(), drawn);
}

// Mode and state are ignored, so a disabled icon looks like a normal one. A 32x24 request gives
// 24x24; an empty one gives a null pixmap.
QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State) {
    const int side = std::min(size.width(), size.height());
    if (side <= 0) return {};
    auto drawn = m_drawn.find(side);
    if (drawn == m_drawn.end()) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        Symbols::paintTray(painter, side, m_look, m_foreground, m_accent, Qt::transparent, m_rim);
        painter.end();
        drawn = m_drawn.insert(side, pixmap);
    }
    return *drawn;
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const int side : Symbols::traySizes())
        sizes << QSize(side, side);
    return sizes;
}

QIconEngine* TrayIconEngine::clone() const {
    // The copy shares the faces already drawn, and the caller owns it.
    return new TrayIconEngine(*this);
}

QString TrayIconEngine::key() const {
    return QStringLiteral("ovramac-tray");
}

} // namespace ovramac
