/*
 * Derives the panel's fonts from the application font and its colours from a palette, and puts
 * them on widgets. apply() also records the chosen tone as a dynamic property on the widget;
 * refreshTones() later finds styled widgets by that property and colours them from the new
 * palette. The other helpers prepare button and label text, or pick a colour shade by how light
 * the window colour is.
 */
#include "TextStyles.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace ovramac {
namespace {

constexpr const char* toneProperty = "ovramacTone";

} // namespace

QFont TextStyles::font(Style style, bool semibold) {
    QFont font = QApplication::font();
    // pointSizeF() is -1 for a font sized in pixels; 10 points then serve as the base, which keeps
    // the scaled sizes positive. A base of 10 gives 9.2, 8.4 and 7.8 points.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // Relative sizes of the standard styles: each smaller than body text.
    switch (style) {
    case Style::body:
        break;
    case Style::subheadline:
        font.setPointSizeF(body * 0.92);
        break;
    case Style::caption:
        font.setPointSizeF(body * 0.84);
        break;
    case Style::caption2:
        font.setPointSizeF(body * 0.78);
        break;
    }
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

QColor TextStyles::tone(const QPalette& palette, Tone tone) {
    // Tones differ only in alpha, so dimmed text blends into whatever lies behind it, light or
    // dark.
    QColor color = palette.color(QPalette::WindowText);
    // Dimmed, yet at least 4.5:1 against the window in the usual light and dark palettes.
    if (tone == Tone::secondary) color.setAlphaF(0.72f);
    if (tone == Tone::tertiary) color.setAlphaF(0.58f);
    return color;
}

void TextStyles::apply(QWidget& widget, Style style, Tone toneRole, bool semibold) {
    widget.setFont(font(style, semibold));
    widget.setProperty(toneProperty, static_cast<int>(toneRole));
    QPalette palette = widget.palette();
    const auto color = tone(palette, toneRole);
    palette.setColor(QPalette::WindowText, color);
    // Labels draw with WindowText and buttons with ButtonText; setting both lets one call serve
    // either kind.
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

void TextStyles::refreshTones(QWidget& root) {
    // The tone must come from the root's palette: apply() fixed WindowText in each widget's own
    // palette, which would still hold the old theme's colour.
    const QPalette base = root.palette();
    for (auto* widget : root.findChildren<QWidget*>()) {
        const auto stored = widget->property(toneProperty);
        // Widgets that apply() never touched carry no tone and keep their palette.
        if (!stored.isValid()) continue;
        QPalette palette = widget->palette();
        const auto color = tone(base, static_cast<Tone>(stored.toInt()));
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::ButtonText, color);
        widget->setPalette(palette);
    }
}

QPushButton* TextStyles::plainButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    makePlain(*button);
    return button;
}

void TextStyles::makePlain(QPushButton& button) {
    button.setFlat(true);
    button.setCursor(Qt::PointingHandCursor);
    button.setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
}

void TextStyles::showPlainText(QLabel& label) {
    label.setTextFormat(Qt::PlainText);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    label.setOpenExternalLinks(false);
}

// Fills each line greedily. With room for seven characters of a fixed-width font, "one two three"
// becomes "one two" and "three". A single word wider than `width` is not split but gets a line to
// itself.
QString TextStyles::wrapped(const QString& text, const QFontMetrics& metrics, int width) {
    QString lines;
    QString line;
    for (const auto& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines += line + QLatin1Char('\n');
        line = word;
    }
    return lines + line;
}

QString TextStyles::buttonText(const QString& userText) {
    // replace() works in place, hence the copy. "R&D" becomes "R&&D", which a button draws as
    // "R&D".
    QString text = userText;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool TextStyles::isDark(const QPalette& palette) {
    // lightness() runs from 0 to 255, so the lower half counts as dark: a window of #202020 gives
    // 32.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor TextStyles::system(SystemColor color, const QPalette& palette) {
    // The accessible shades of the standard colours: deeper on light windows, lighter on dark
    // ones, each at least 3:1 against the window and apart in hue from the others.
    const bool dark = isDark(palette);
    switch (color) {
    case SystemColor::green:
        return dark ? QColor(0x30, 0xdb, 0x5b) : QColor(0x24, 0x8a, 0x3d);
    case SystemColor::orange:
        return dark ? QColor(0xff, 0xb3, 0x40) : QColor(0xb2, 0x50, 0x00);
    case SystemColor::red:
        return dark ? QColor(0xff, 0x7b, 0x72) : QColor(0xd7, 0x00, 0x15);
    case SystemColor::mint:
        return dark ? QColor(0x66, 0xd4, 0xcf) : QColor(0x0c, 0x81, 0x7b);
    }
    // Each enumerator returns above; this covers a value outside the enum.
    return palette.color(QPalette::WindowText);
}

QColor TextStyles::destructiveText(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0xac, 0xa6) : system(SystemColor::red, palette);
}

// The palette is read at each call, so a colour the caller keeps does not follow a later theme
// change.
QColor TextStyles::green() {
    return system(SystemColor::green, QApplication::palette());
}
QColor TextStyles::orange() {
    return system(SystemColor::orange, QApplication::palette());
}
QColor TextStyles::red() {
    return system(SystemColor::red, QApplication::palette());
}
QColor TextStyles::mint() {
    return system(SystemColor::mint, QApplication::palette());
}

} // namespace ovramac
