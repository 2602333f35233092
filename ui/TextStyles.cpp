#include "TextStyles.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

namespace ovramac {

QFont TextStyles::font(Style style, bool semibold) {
    QFont font = QApplication::font();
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
    QColor color = palette.color(QPalette::WindowText);
    if (tone == Tone::secondary) color.setAlphaF(0.62f);
    if (tone == Tone::tertiary) color.setAlphaF(0.38f);
    return color;
}

void TextStyles::apply(QWidget& widget, Style style, Tone toneRole, bool semibold) {
    widget.setFont(font(style, semibold));
    QPalette palette = widget.palette();
    const auto color = tone(palette, toneRole);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

QPushButton* TextStyles::plainButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

} // namespace ovramac
