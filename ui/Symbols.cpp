#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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

// Five bars of a waveform, centred in a square of side `s`.
QPainterPath waveBars(qreal s) {
    QPainterPath bars;
    const qreal heights[] = {0.22, 0.42, 0.6, 0.42, 0.22};
    const qreal width = s * 0.075;
    const qreal gap = s * 0.06;
    const qreal total = 5 * width + 4 * gap;
    for (int i = 0; i < 5; ++i) {
        const qreal h = s * heights[i];
        bars.addRoundedRect(QRectF(s / 2 - total / 2 + i * (width + gap), s / 2 - h / 2, width, h), width / 2,
                            width / 2);
    }
    return bars;
}

} // namespace

QIcon Symbols::waveform(bool filled) {
    // Dark glyph with a light rim: readable on light and on dark panels alike.
    return render(22, [filled](QPainter& p, qreal s) {
        const QRectF circle(s * 0.08, s * 0.08, s * 0.84, s * 0.84);
        QPainterPath shape;
        shape.addEllipse(circle);
        if (filled) {
            shape = shape.subtracted(waveBars(s));
            p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.05));
            p.setBrush(QColor(0x1f, 0x1f, 0x24));
            p.drawPath(shape);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.16));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
            p.drawPath(waveBars(s));
            p.setPen(QPen(QColor(0x1f, 0x1f, 0x24), s * 0.08));
            p.drawEllipse(circle.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1f, 0x1f, 0x24));
            p.drawPath(waveBars(s));
        }
    });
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
