#include "Symbols.h"

#include "TextStyles.h"
#include "TrayIconEngine.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

namespace ovramac {
namespace {

// Draws `paint` on a transparent square of `size` logical pixels at each device pixel ratio.
template <class Paint> QIcon render(int size, Paint paint) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, static_cast<qreal>(size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Three bars of a waveform for the tray icon: few and thick enough to stay apart at 16 px.
QPainterPath trayBars(qreal s, qreal stroke) {
    QPainterPath bars;
    const qreal heights[] = {0.28, 0.5, 0.28};
    const qreal gap = stroke;
    const qreal left = s / 2 - (3 * stroke + 2 * gap) / 2;
    for (int i = 0; i < 3; ++i) {
        const qreal h = s * heights[i];
        bars.addRoundedRect(QRectF(left + i * (stroke + gap), s / 2 - h / 2, stroke, h), stroke / 2,
                            stroke / 2);
    }
    return bars;
}

} // namespace

QColor Symbols::rimFor(const QColor& ink) {
    return ink.lightness() < 128 ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 150);
}

const QColor Symbols::appGreen(0x24, 0x8a, 0x3d);

const QList<int>& Symbols::traySizes() {
    // 16 to 32 for trays at scale 1, and twice 22 and 24 (44, 48) and 32 (64) at scale 2.
    static const QList<int> sizes{16, 22, 24, 32, 44, 48, 64};
    return sizes;
}

QColor Symbols::trayForeground(const QPalette& palette) {
    return TextStyles::isDark(palette) ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1f, 0x1f, 0x24);
}

QColor Symbols::trayAccent(const QPalette& palette) {
    // The green of the panel's live dot, in the shade that stands out on the palette's window.
    return TextStyles::system(TextStyles::SystemColor::green, palette);
}

void Symbols::paintTray(QPainter& p, qreal s, TrayLook look, const QColor& foreground, const QColor& accent,
                        const QColor& cutout, bool rim) {
    // Strokes no thinner than 1.5 px, so the ring survives at 16 px on any panel.
    const qreal stroke = std::max(1.5, s * 0.09);
    const qreal margin = s * 0.04;
    const QPointF centre(s / 2, s / 2);
    const qreal ring = s / 2 - margin - stroke / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath glyph;
    QColor ink = foreground;
    if (look == TrayLook::live) {
        ink = accent;
        glyph.addEllipse(centre, ring + stroke / 2, ring + stroke / 2);
        if (cutout.alpha() != 0) {
            // The app's own mark, for launchers: no rim, the waveform painted in.
            p.setBrush(accent);
            p.drawPath(glyph);
            p.setBrush(cutout);
            p.drawPath(trayBars(s, stroke));
            p.restore();
            return;
        }
        glyph = glyph.subtracted(trayBars(s, stroke));
    } else {
        QPainterPath circle;
        circle.addEllipse(centre, ring, ring);
        QPainterPathStroker ringStroke;
        ringStroke.setWidth(stroke);
        glyph = ringStroke.createStroke(circle);
        if (look == TrayLook::idle) {
            glyph = glyph.united(trayBars(s, stroke));
        } else {
            // Hollow, with no waveform, and struck through from top left to bottom right. The
            // ring is cut back either side of the stroke, so the two stay apart at 16 px.
            QPainterPath slash;
            slash.moveTo(s * 0.16, s * 0.16);
            slash.lineTo(s * 0.84, s * 0.84);
            QPainterPathStroker band;
            band.setCapStyle(Qt::RoundCap);
            band.setWidth(stroke * 3);
            glyph = glyph.subtracted(band.createStroke(slash));
            band.setWidth(stroke);
            glyph = glyph.united(band.createStroke(slash));
        }
    }
    // A faint rim of the opposite lightness: unseen on the panel the palette describes, it
    // keeps the glyph readable on a bar of the other kind, which hosts do not tell us of.
    if (rim) {
        QPainterPathStroker edge;
        edge.setWidth(std::max(1.0, stroke * 0.6) * 2);
        edge.setJoinStyle(Qt::RoundJoin);
        p.setBrush(rimFor(ink));
        p.drawPath(edge.createStroke(glyph).united(glyph));
    }
    p.setBrush(ink);
    p.drawPath(glyph);
    p.restore();
}

QIcon Symbols::tray(TrayLook look, const QPalette& palette) {
    return QIcon(new TrayIconEngine(look, trayForeground(palette), trayAccent(palette)));
}

// Halfway in luminance between the darkest and lightest bars hosts use: 3.8:1 against both
// #202020 and #f0f0f0, where near black or near white vanishes on one of them.
const QColor Symbols::anyBarInk(0x7a, 0x7a, 0x7a);

QIcon Symbols::trayOnAnyBar(TrayLook look) {
    // The app's green is as far from either kind of bar.
    return QIcon(new TrayIconEngine(look, anyBarInk, appGreen, false));
}

QIcon Symbols::app() {
    // The package's icon: the live face in the green for light backgrounds, its waveform in white.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 96, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintTray(painter, size, TrayLook::live, Qt::black, appGreen, Qt::white);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon Symbols::bolt(const QColor& color, int size) {
    // A bold bolt filling the text height, so it reads as a bolt even at caption sizes.
    return render(size, [color](QPainter& p, qreal s) {
        QPainterPath path;
        path.moveTo(s * 0.66, s * 0.0);
        path.lineTo(s * 0.12, s * 0.58);
        path.lineTo(s * 0.46, s * 0.58);
        path.lineTo(s * 0.34, s * 1.0);
        path.lineTo(s * 0.88, s * 0.40);
        path.lineTo(s * 0.54, s * 0.40);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
    });
}

QIcon Symbols::stopCircle(const QColor& color) {
    return render(16, [color](QPainter& p, qreal s) {
        QPainterPath shape;
        shape.addEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
        QPainterPath square;
        square.addRoundedRect(QRectF(s * 0.34, s * 0.34, s * 0.32, s * 0.32), s * 0.05, s * 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(shape.subtracted(square));
    });
}

} // namespace ovramac
