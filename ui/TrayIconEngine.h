#pragma once

#include "TrayLook.h"

#include <QColor>
#include <QIconEngine>
#include <QMap>
#include <QPixmap>

namespace ovramac {

// The tray icon's face, drawn at a size only once something asks for that size: a tray shows one
// or two of them, and drawing every size up front cost more than the rest of the tray's start.
class TrayIconEngine final : public QIconEngine {
public:
    // `rim`: the faint edge of the other lightness, for a face drawn for one kind of bar.
    TrayIconEngine(TrayLook look, const QColor& foreground, const QColor& accent, bool rim = true);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    TrayLook m_look;
    QColor m_foreground;
    QColor m_accent;
    bool m_rim;
    // Each side drawn for itself, not scaled from another, so thin strokes keep their weight.
    QMap<int, QPixmap> m_drawn;
};

} // namespace ovramac
