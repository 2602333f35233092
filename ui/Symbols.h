#pragma once

#include "TrayLook.h"

#include <QColor>
#include <QIcon>
#include <QList>

class QPainter;
class QPalette;

namespace ovramac {

// The app's own symbols, drawn in code so they stay crisp at every scale.
struct Symbols {
    // The app's own mark, as the package installs it: the live face with a white waveform.
    static QIcon app();
    static const QColor appGreen;
    // The tray icon for `look`, drawn for each size it is asked at, in the foreground that stands
    // out on the palette's window colour; live in the accent colour.
    static QIcon tray(TrayLook look, const QPalette& palette);
    // The tray icon for a host that draws it on a bar of its own, light or dark and unknown: a
    // grey and a green that stand out on either, with no rim.
    static QIcon trayOnAnyBar(TrayLook look);
    static const QColor anyBarInk;
    // Near black on light palettes, near white on dark ones.
    static QColor trayForeground(const QPalette& palette);
    static QColor trayAccent(const QPalette& palette);
    // The faint rim around a glyph in `ink`: the opposite lightness, partly transparent.
    static QColor rimFor(const QColor& ink);
    // Paints `look` in a square of `side` pixels at the origin. The waveform of the live face is
    // cut out of the disc, or painted in `cutout` when that is opaque. `rim`: a faint edge of the
    // other lightness around the glyph.
    static void paintTray(QPainter& painter, qreal side, TrayLook look, const QColor& foreground,
                          const QColor& accent, const QColor& cutout = Qt::transparent, bool rim = true);
    // The pixel sizes the tray icon is drawn at, for trays at scale 1 and 2.
    static const QList<int>& traySizes();
    // A lightning bolt, for running agents, in a square of `size` logical pixels.
    static QIcon bolt(const QColor& color, int size);
    // A filled circle holding a square, for the pause button.
    static QIcon stopCircle(const QColor& color);
};

} // namespace ovramac
