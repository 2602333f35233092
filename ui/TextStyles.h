#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>

class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace ovramac {

// The panel's named text styles and colour roles, in one place. Colours follow the palette, so
// the panel reads in light and dark desktop themes alike.
struct TextStyles {
    enum class Style { body, subheadline, caption, caption2 };
    enum class Tone { primary, secondary, tertiary };
    enum class SystemColor { green, orange, red, mint };

    static QFont font(Style style, bool semibold = false);
    static QColor tone(const QPalette& palette, Tone tone);
    // Sets the font and the tone; the tone is taken again from `root` by refreshTones.
    static void apply(QWidget& widget, Style style, Tone tone, bool semibold = false);
    // After a palette change: every widget below `root` that apply() styled takes its tone again.
    static void refreshTones(QWidget& root);
    // A text-only button without a frame, lined up with the labels around it.
    static QPushButton* plainButton(const QString& label, QWidget* parent);
    static void makePlain(QPushButton& button);
    // A label that shows its text exactly as given: never rich text, never a link or image.
    static void showPlainText(QLabel& label);
    // Button and menu texts treat "&" as a shortcut marker: this shows user text as it is.
    static QString buttonText(const QString& userText);
    // `text` with line breaks at spaces so that each line fits in `width` where it can: for the
    // controls that cannot wrap by themselves, such as check boxes.
    static QString wrapped(const QString& text, const QFontMetrics& metrics, int width);

    static bool isDark(const QPalette& palette);
    // The system colour in the shade that stands out on the palette's window colour.
    static QColor system(SystemColor color, const QPalette& palette);
    // Red for the text of a destructive button: readable on the palette's (lighter) button face.
    static QColor destructiveText(const QPalette& palette);
    // The same for the application's palette.
    static QColor green();
    static QColor orange();
    static QColor red();
    static QColor mint();
};

} // namespace ovramac
