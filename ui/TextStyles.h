#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace ovramac {

// The panel's named text styles and colour roles, in one place.
struct TextStyles {
    enum class Style { body, subheadline, caption, caption2 };
    enum class Tone { primary, secondary, tertiary };

    static QFont font(Style style, bool semibold = false);
    static QColor tone(const QPalette& palette, Tone tone);
    static void apply(QWidget& widget, Style style, Tone tone, bool semibold = false);
    // A text-only button without a frame, lined up with the labels around it.
    static QPushButton* plainButton(const QString& label, QWidget* parent);

    static QColor green() { return QColor(0x34, 0xc7, 0x59); }
    static QColor orange() { return QColor(0xff, 0x95, 0x00); }
    static QColor red() { return QColor(0xff, 0x3b, 0x30); }
    static QColor mint() { return QColor(0x00, 0xc7, 0xbe); }
};

} // namespace ovramac
