#pragma once

#include <QColor>
#include <QIcon>

namespace ovramac {

// The app's own symbols, drawn in code so they stay crisp at every scale.
struct Symbols {
    // The tray icon: a circle with a waveform, outlined while the phone is idle, filled while live.
    static QIcon waveform(bool filled);
    // A lightning bolt, for running agents, in a square of `size` logical pixels.
    static QIcon bolt(const QColor& color, int size);
    // A filled circle holding a square, for the pause button.
    static QIcon stopCircle(const QColor& color);
};

} // namespace ovramac
